// The .reg parser, the one reader of files from outside. Any bytes either
// fail to parse or parse to entries that, written out again, parse to the
// same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "registry/reg_file.h"

namespace tools = zorvamx::tools;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameEntry(const tools::RegFileEntry& a, const tools::RegFileEntry& b) {
  return a.kind == b.kind && a.keyPath == b.keyPath && a.valueName == b.valueName &&
         a.type == b.type && a.bytes == b.bytes;
}

std::vector<tools::RegFileEntry> Flat(const tools::RegFileEntries& parsed) {
  std::vector<tools::RegFileEntry> entries;
  parsed.ForEach([&entries](const tools::RegFileEntry& entry) {
    entries.push_back(entry);
    return true;
  });
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  tools::RegFileEntries parsed;
  std::string error;
  if (!tools::ParseRegFile(file, &parsed, &error)) {
    Check(parsed.Empty() && !error.empty());
    return 0;
  }
  std::vector<tools::RegFileEntry> entries = Flat(parsed);
  // Keys and values as export writes them; deletions have no writer.
  tools::RegFileWriter writer;
  std::vector<tools::RegFileEntry> written;
  for (const tools::RegFileEntry& entry : entries) {
    Check(entry.line >= 1);
    bool added = true;
    if (entry.kind == tools::RegFileEntry::Kind::kCreateKey) {
      added = writer.AddKey(entry.keyPath, &error);
    } else if (entry.kind == tools::RegFileEntry::Kind::kSetValue) {
      added = writer.AddValue(entry.valueName, entry.type, entry.bytes, &error);
    } else {
      continue;
    }
    if (!added) return 0;  // a line break in a name: refused, as it should be
    written.push_back(entry);
    // An empty REG_SZ is written "", as reg writes it: it reads back with
    // its terminator.
    if (entry.kind == tools::RegFileEntry::Kind::kSetValue &&
        entry.type == zorvamx::platform::kRegSz && entry.bytes.empty()) {
      written.back().bytes = {0, 0};
    }
  }
  tools::RegFileEntries reread;
  Check(tools::ParseRegFile(writer.Finish(), &reread, &error));
  std::vector<tools::RegFileEntry> again = Flat(reread);
  Check(again.size() == written.size());
  for (size_t i = 0; i < again.size(); ++i) Check(SameEntry(again[i], written[i]));
  return 0;
}
