// The precision check's run: test lines from text files are fed one at a
// time to the running firmware through its data memory, and the firmware's
// answers are written to result files.
//
// The exchange with the firmware, per line:
// - the host writes the line (at most 255 bytes and a NUL) to kLineAddress,
//   writes 0 to the status byte kStatusAddress and sets bit 0 of
//   kRequestAddress;
// - the firmware consumes the line and writes a non-zero status: 1-10 means
//   the line is finished; 11 and up means an output chunk (text up to its
//   first NUL within 256 bytes) waits at kChunkAddress, after which the host
//   clears the status and sets the request bit again for the same line;
// - after the last line of a test file the host sends "END" the same way and
//   does not look at the status.
//
// The run is blocking plain code: all it shows, and the waiting for the
// firmware, go through a RunView; the messages through the message-box seam;
// the memory through a DataMemory. The firmware runs on the simulator's own
// thread; the only synchronisation is the status byte.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "precision/DataMemory.h"

QT_BEGIN_NAMESPACE
class QFile;
class QWidget;
QT_END_NAMESPACE

namespace precision {

// Data addresses of the exchange.
inline constexpr uint32_t kLineAddress = 0xA100;
inline constexpr uint32_t kStatusAddress = 0x9E03;
inline constexpr uint32_t kRequestAddress = 0x9E04;
inline constexpr uint8_t kRequestBit = 0;
inline constexpr uint32_t kChunkAddress = 0xA200;
inline constexpr uint32_t kChunkSize = 256;
// Status values from this one up announce an output chunk.
inline constexpr uint8_t kChunkStatus = 0x0B;

// What a run shows and how it waits. A run calls Begin at most once and, when
// it did, End exactly once as its last call.
class RunView {
public:
    virtual ~RunView() = default;
    // Creates and shows the progress window with the file bar's range
    // 0..fileCount, and disables the main window.
    virtual void Begin(int fileCount) = 0;
    // A test file begins: filesBefore on the file bar, the two texts, the
    // line bar's range 0..lineCount.
    virtual void BeginFile(int filesBefore, const QString& listText, const QString& testText, int lineCount) = 0;
    // A line begins: linesBefore on the line bar.
    virtual void BeginLine(int linesBefore) = 0;
    // Dispatches the user-interface thread's pending messages; true once the
    // user has cancelled.
    virtual bool PumpMessages() = 0;
    // Waits a moment for the firmware while the user-interface thread keeps
    // dispatching its messages (the run reads the status again after each
    // wait; a wait that lasts does not spin); true once the user has
    // cancelled.
    virtual bool WaitForFirmware() = 0;
    // Enables the main window again.
    virtual void EnableMainWindow() = 0;
    // Destroys the progress window and enables the main window when that has
    // not happened yet.
    virtual void End() = 0;
};

enum class Outcome {
    NotChosen,    // the file dialog was cancelled (the run's caller reports it)
    Unsupported,  // neither a test nor a list file: only the message
    Finished,     // every test file ran (an empty list too)
    Cancelled,    // the user cancelled while the run waited for the firmware
    FileError,    // a file could not be opened or written; reported
    MemoryError,  // a read or write of the calculator's memory failed; reported
};

class PrecisionRunner {
public:
    // messageOwner (may be null) owns the message boxes, which carry caption.
    PrecisionRunner(DataMemory& memory, RunView& view, QWidget* messageOwner, QString caption);

    // The whole run for the path the user chose: the kind of file, the start
    // message, every test file, and the end, cancel or failure. Files and the
    // progress window are released on every way out, and the main window is
    // enabled again.
    //
    // A result file is never written over the list or a test file of the
    // run, nor over a regular result file the run wrote for another test
    // file (two names that give one result name, such as case.txt and
    // case.TXT), all compared as files, not as names: that ends the run as a
    // result file that cannot be opened, and the file is kept. The same test
    // file named again (under any name) runs again and writes its result
    // anew.
    //
    // The chosen file and the test files are read only when they are
    // regular files, opened without waiting (platform::OpenRegularFile): a
    // folder, a FIFO or a device is a file that cannot be opened. A result
    // file is opened without waiting too (platform::OpenFileForWriting): a
    // FIFO that nobody reads is a result file that cannot be opened; a
    // result folder that cannot be made is reported with its name and why.
    //
    // Files are read one bounded piece at a time (TextLineReader): a line
    // of any length is sent cut and copied whole without being in memory
    // whole, and a list is never held whole either.
    //
    // Every memory call is checked (the simulator's lock gives up after a
    // while): one that fails ends the run like a file that fails, with a
    // message that names the call; the result file keeps what was written
    // before, and nothing that did not come from the calculator is written.
    Outcome Run(const QString& chosenPath);

private:
    class Session;

    enum class Exchange { Answered, Cancelled, MemoryFailed };

    // chosen: the file the user chose, open (list: it is a list).
    Outcome RunTestFile(Session& session, QFile& chosen, bool list, const QString& testPath, int filesBefore);
    // Why resultPath may not be written: it is the chosen file or a test
    // file the list names (every line of it, looked at one at a time; the
    // list is left where it stood). Empty when it is neither.
    QString InputOfTheRun(QFile& chosen, bool list, const QString& resultPath);
    // Why resultPath may not be written for testPath: it is the result file
    // this run wrote for another test file. Empty when it is not.
    QString ResultOfAnotherTestFile(const QString& testPath, const QString& resultPath) const;
    // Notes that resultPath, a regular file, was opened for testPath.
    void NoteResult(const QString& testPath, const QString& resultPath);
    // Clears the status, sets the request bit and waits for a non-zero
    // status.
    Exchange Handshake(uint8_t& status);
    bool WriteLine(const QByteArray& bytes);
    bool ReadChunk(QByteArray& text);

    Outcome Cancel(Session& session);
    // Reports a file that could not be opened (or, with writing, written),
    // with the reason.
    Outcome FileFailure(Session& session, const QFile& file, bool writing);
    Outcome FileFailure(Session& session, const QString& path, const QString& reason, bool writing);
    // Reports the memory call that failed (m_memoryFailure) during the given
    // line of the test file (0: its END).
    Outcome MemoryFailure(Session& session, const QString& testPath, int line);
    void Message(const QString& text, unsigned type);

    DataMemory& m_memory;
    RunView& m_view;
    QWidget* m_owner;
    QString m_caption;
    // What the memory call that failed was to do.
    QString m_memoryFailure;
    // The regular result files this run has opened, one entry a file, each
    // with the test file it was opened for (the only one that may open it
    // again).
    struct WrittenResult {
        QString result;
        QString test;
    };
    std::vector<WrittenResult> m_written;
};

}  // namespace precision
