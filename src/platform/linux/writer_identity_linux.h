// Linux only: which process wrote a file of the stand-in. A writer's tag,
// "<pid namespace>-<pid>-<start time>", names its temporary files and its
// journals, so that one left by a writer that was killed can be told from
// one being written.
#pragma once

#include <string>

namespace zorvamx::platform::standin {

// What names this process's temporary files and journals:
// "<pid namespace>-<pid>-<start time>".
std::string ThisWriterTag();

// Whether `text` starts with a writer's tag and a "-", of a writer that has
// ended (never one of another pid namespace, never this process).
bool WriterOfTagIsGone(const char* text);

// What this process's temporary files are named before their counter:
// ".tmp-<tag>-".
std::string TemporaryNamePrefix();

// Removes `fileName` from the folder when it is a temporary file whose
// writer has ended (its process is gone, or its pid now belongs to another
// process). Anything else, and the files of writers in other pid namespaces,
// are left alone.
void RemoveStaleTemporaryFile(int dirFd, const char* fileName);

}  // namespace zorvamx::platform::standin
