// The log state switches and the trace file of log state 2: a header, one
// line per executed instruction (the state before it runs), a line for each
// entry into HALT or STOP and for each bit write of the host. Lines end with
// CR LF.
//
// A trace file that cannot be opened or written ends the process with exit
// code 1, after a message through the message hook: the run was asked to be
// traced and cannot go on as asked.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Corvexcore.h"
#include "InstTable.h"
#include "RegularFile.h"

namespace {

constexpr const char kTraceHeader[] =
    "       PC    Code      PSW R0  R1  R2  R3  R4  R5  R6  R7  R8  R9  R10 R11 R12 R13 R14 R15 EA   SP   LR";
constexpr int kRuleLength = 111;

constexpr const char kOpenFailed[] = "ファイル %s をオープンできません。\n実行を終了します。";
constexpr const char kWriteFailed[] = "ファイル例外が発生しました。\n強制的に終了します。";

void DefaultMessage(const char* text, void*)
{
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Writes text and CR LF; false when the stream refused any of it.
bool PutLine(std::FILE* f, const char* text)
{
    return std::fputs(text, f) >= 0 && std::fputs("\r\n", f) >= 0;
}

// The trace file open for writing, created or emptied. The open never waits:
// a FIFO that nobody reads is a file that cannot be opened, where a blocking
// open would hold the caller (and the simulator's lock) until a reader came.
std::FILE* OpenTraceStream(const char* path)
{
    const int fd = t6::OpenFileForWriting(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

} // namespace

void CCorvexcore::m_SetMessageHook(MessageHook hook, void* user)
{
    m_pfnMessage = hook;
    m_pMessageUser = user;
}

void CCorvexcore::Message(const char* text)
{
    if (m_pfnMessage) m_pfnMessage(text, m_pMessageUser);
    else DefaultMessage(text, nullptr);
}

// A failed write: the message, the file abandoned without further errors, and
// the process ends at once, without the normal exit processing.
void CCorvexcore::TraceWriteFailed()
{
    Message(kWriteFailed);
    if (m_traceFile) {
        std::fclose(m_traceFile);
        m_traceFile = nullptr;
    }
    std::_Exit(1);
}

// Closes an open trace file. Closing writes what the stream still holds, so a
// failure here is a failed write.
void CCorvexcore::CloseTraceFile()
{
    if (!m_traceFile) return;
    std::FILE* f = m_traceFile;
    m_traceFile = nullptr;
    if (std::fclose(f) != 0) TraceWriteFailed();
}

void CCorvexcore::TraceText(const char* line)
{
    if (!m_traceFile) return;
    if (!PutLine(m_traceFile, line)) TraceWriteFailed();
    // The console shows hexadecimal letters in capitals once a trace line has
    // been written.
    std::cout.setf(std::ios::uppercase);
}

// The line of an instruction, written before it executes: counter, CSR:PC,
// the instruction word, the second word (blank for a one-word instruction),
// PSW, R0-R15, EA, SP and LR. DSR prefix instructions carry " -DSR-".
void CCorvexcore::TraceInstruction(UINT address, WORD code, WORD next, WORD length)
{
    const CRegister& R = m_reg;
    char second[8];
    if (length == 2) std::snprintf(second, sizeof second, "%04X", unsigned(next));
    else std::snprintf(second, sizeof second, "    ");
    const int cls = t6::kInstRows[t6::RowOf(code)].cls;
    char line[192];
    std::snprintf(line, sizeof line,
                  "%06u %05X %04X %s %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  %02X  "
                  "%02X  %02X  %02X  %02X  %02X  %04X %04X %04X%s",
                  m_nCount, address, unsigned(code), second, R.m_psw, R.m_r[0], R.m_r[1], R.m_r[2], R.m_r[3],
                  R.m_r[4], R.m_r[5], R.m_r[6], R.m_r[7], R.m_r[8], R.m_r[9], R.m_r[10], R.m_r[11], R.m_r[12],
                  R.m_r[13], R.m_r[14], R.m_r[15], R.m_ea, R.m_sp, R.m_lr[0],
                  cls >= 130 && cls <= 132 ? " -DSR-" : "");
    TraceText(line);
}

// ---------------------------------------------------------------------------
// Log state switches. Each closes a trace file that is still open, so no
// handle is left behind.

int CCorvexcore::m_LogStart()
{
    CloseTraceFile();
    m_nLogState = 1;
    return SIM_OK;
}

int CCorvexcore::m_LogStart2(const char* path)
{
    CloseTraceFile();
    // Binary mode: the line ends are written as CR LF by the core itself.
    m_traceFile = path ? OpenTraceStream(path) : nullptr;
    if (!m_traceFile) {
        const std::string shown = path ? path : "";
        std::string text = kOpenFailed;
        text.replace(text.find("%s"), 2, shown);
        Message(text.c_str());
        std::exit(1);
    }
    std::string rule(kRuleLength, '=');
    if (!PutLine(m_traceFile, kTraceHeader) || !PutLine(m_traceFile, rule.c_str())) TraceWriteFailed();
    m_nLogState = 2;
    return SIM_OK;
}

int CCorvexcore::m_LogStop()
{
    CloseTraceFile();
    m_nLogState = 0;
    return SIM_OK;
}
