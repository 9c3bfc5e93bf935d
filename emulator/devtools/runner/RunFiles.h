// Opening and closing the scripts of a run with their result files, the run
// log, the entry list and the error list. Per script P with base B: B.ans,
// B.other and B.cpi are opened for reading when they exist; B_replay.ans,
// B_replay.other, B_replay.cpi and the log B.txt are created empty. A
// called script whose result file is a suspended caller's result file of
// the same kind (the same base: "main.inc" called from "main.key") appends
// to it instead. No file is ever created, emptied or appended to over any
// other file the runner holds (a script, a suspended caller's script or any
// of its seven result files, the list of a list run for the whole run, an
// expected file, the error list): that opening fails instead, and fails
// before it has touched any of its files. Nor is a held file played as a
// script: a call of one, or a list that names itself, is refused. The run's
// inputs (the key-name file, the single script or every script the list
// names, and every script a call has opened, from that call on) are read,
// not held, but no result file, entry list or error list is written over one
// either: the opening fails as for a held file. Every file is written only
// when it opens at once: a FIFO that nobody reads is a file that cannot be
// opened.
//
// File operations that fail after their file was opened throw
// RunnerFileError.
#pragma once

#include <QDateTime>
#include <QString>

#include "devtools/runner/RunnerState.h"

namespace runner {

// Opens currentScriptPath as a top-level script: the script, its expected
// and result files, the log with its header (P, the start time, an empty
// line), and reads its lines. On failure (also for a file the runner holds,
// such as the run's own list) everything is closed (CloseRunFiles) and false
// returned.
bool OpenTopScript(RunnerState& state);

// CloseRunFiles, then the next script of the list: false when the list is
// done or the script cannot be opened.
bool NextTopScript(RunnerState& state);

// "#call": suspends the current script (its script file stays open, its
// other files close) and opens the script written as path (trimmed; taken
// beside the calling script unless absolute) with its files and a log
// header of P and the time. Result files it shares with a caller (a script
// of the same base, such as "main.inc" called from "main.key") are appended
// to: the header follows the caller's log. When the called script cannot
// be opened, is a file the runner holds (the caller or one of its callers,
// a call that would recurse without end; a caller's result file; the list
// of a list run, at any time of the run),
// or would have a result file over another held file, the caller is
// resumed as by ReturnFromCall and false is returned.
bool OpenCalledScript(RunnerState& state, const QString& path);

// Ends a called script (its files close as they are: empty ones stay) and
// resumes the caller: its result files reopen for appending, its lines are
// read again and its line index, error flag and persistent marks return.
// When the caller's files cannot be reopened, everything is closed
// (CloseRunFiles) and false returned; the caller's script then ends.
bool ReturnFromCall(RunnerState& state);

// Closes the script and files of the current position (an empty result or
// expected file is deleted when a regular file stands at its name, not a
// link), the list, every suspended caller (the call depth drops to 0),
// finishes the log with an empty line, the end time and the elapsed time,
// and closes the entry list.
void CloseRunFiles(RunnerState& state);

// The entry list's path: the program folder, the run name and ".efl";
// empty when the run name is not a plain file name.
QString EntryListPath(const RunnerState& state);

// Writes every entry of the entry list, one per line. False when the run
// name is not a plain file name, the file is one the runner holds or an input
// of the run, or it cannot be created at once.
bool WriteEntryList(RunnerState& state);

// "実行に要した時間：HH時間MM分SS秒" of a span in seconds; the hours are all
// of the span's hours (at least two digits), so a day and a hour read 25.
QString FormatElapsedTime(qint64 seconds);

// The error list's file name from the moment now: Japan time (UTC + 9 hours,
// the date carried), "rerevurov_errors_YYYYMMDD_HHMMSSmmm.htm".
QString ErrorListName(const QDateTime& now);

// Creates the error list folder (an existing one is fine) and a new, empty
// error list in it. False when the file cannot be created at once (or is a
// file the runner holds or an input of the run).
bool CreateErrorList(RunnerState& state);

// The error list's line for a failed script: a link to the script's folder
// (a percent-encoded file URL) showing the HTML-escaped script path.
QString ErrorListLine(const QString& scriptPath);

// Appends the current script's line to the error list when the script
// error flag is set and the error list is open, then flushes it.
void AppendErrorListLine(RunnerState& state);

enum class ErrorListEnd {
    NotOpen,       // there was no open error list
    DeletedEmpty,  // it held no line and has been deleted (a link at its name stays)
    Kept,          // it lists failed scripts and stays
};

// Closes the error list; an empty one is deleted.
ErrorListEnd CloseErrorList(RunnerState& state);

// True when path is a file the runner holds open (see above).
bool HeldOpen(const RunnerState& state, const QString& path);

}  // namespace runner
