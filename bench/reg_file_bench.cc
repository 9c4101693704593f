// zorvamx-reg import of large .reg files: the peak resident memory of the
// whole command against the file's size. The parser reads the file a line at
// a time, so a file refused for data past the registry's limit costs little
// more than that limit however large the file is, and a file that imports
// costs its data (held once parsed, to apply all or nothing), not its text:
// a sixth of the file for hex data, about the file for strings, whose text
// is their data. Applying it adds a few values at a time, for the journal
// of the change streams its records to its file. A file of many small
// values costs less than its text too, for each value is packed beside its
// key's others rather than kept as an object.
// Runs the tool's own command in this process.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "benchmarks.h"
#include "bench_support.h"
#include "platform/tooling/registry_admin.h"
#include "platform/tooling/process_probe.h"
#include "registry/reg_command_line.h"
#include "registry/reg_commands.h"

namespace zorvamx::bench {

namespace {

// Writes the file in pieces, so that making it costs no memory of its own.
class Utf16Writer {
 public:
  explicit Utf16Writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ != nullptr) std::fwrite("\xff\xfe", 1, 2, file_);
  }
  ~Utf16Writer() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  void Add(const std::string& ascii) {
    for (char c : ascii) {
      std::fputc(c, file_);
      std::fputc(0, file_);
    }
    written_ += 2 * ascii.size();
  }
  size_t written() const { return written_; }

 private:
  std::FILE* file_;
  size_t written_ = 2;
};

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// One value of hex data filling `bytes` of file, in lines of `perLine`
// bytes of data (regedit writes 25).
void WriteOneValue(Utf16Writer* out, size_t bytes, size_t perLine) {
  out->Add(kHeader);
  out->Add("[HKEY_LOCAL_MACHINE\\Bench\\RegFile]\r\n\"Big\"=hex:");
  std::string line;
  for (size_t i = 0; i < perLine; ++i) line += "00,";
  line += perLine < 1000 ? "\\\r\n  " : "";
  while (out->written() < bytes) out->Add(line);
  out->Add("00\r\n");
}

// Values of `valueBytes` each (a quarter of the registry's limit) until the
// file holds `bytes`: a file that imports.
void WriteManyValues(Utf16Writer* out, size_t bytes, size_t valueBytes) {
  out->Add(kHeader);
  out->Add("[HKEY_LOCAL_MACHINE\\Bench\\RegFile]\r\n");
  std::string line;
  for (int i = 0; i < 25; ++i) line += "ab,";
  line += "\\\r\n  ";
  for (int n = 0; out->written() < bytes; ++n) {
    out->Add("\"V" + std::to_string(n) + "\"=hex:");
    for (size_t data = 0; data + 25 < valueBytes; data += 25) out->Add(line);
    out->Add("ab\r\n");
  }
}

// REG_SZ values of `valueBytes` each until the file holds `bytes`: text
// that is its own data, two bytes a character in the file as in the value,
// so that the data the import holds is about the file's size.
void WriteManyStrings(Utf16Writer* out, size_t bytes, size_t valueBytes) {
  out->Add(kHeader);
  out->Add("[HKEY_LOCAL_MACHINE\\Bench\\RegFile]\r\n");
  const std::string text(valueBytes / 2 - 1, 's');
  for (int n = 0; out->written() < bytes; ++n) {
    out->Add("\"S" + std::to_string(n) + "\"=\"" + text + "\"\r\n");
  }
}

// DWORD values in one key until the file holds `bytes`, then a line that
// refuses it: the whole file is parsed, and held, before it is refused.
void WriteSmallValues(Utf16Writer* out, size_t bytes) {
  out->Add(kHeader);
  out->Add("[HKEY_LOCAL_MACHINE\\Bench\\RegFile]\r\n");
  char line[48];
  for (unsigned n = 0; out->written() < bytes; ++n) {
    std::snprintf(line, sizeof line, "\"V%u\"=dword:%08x\r\n", n, n);
    out->Add(line);
  }
  out->Add("\"Last\"=dword:not a number\r\n");
}

struct Case {
  const char* name;
  bool imports;  // the file is applied, not refused
  void (*write)(Utf16Writer* out, size_t bytes, size_t limit);
};

double Mib(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

void RunRegFile(const Options& options) {
  BenchRegistry registry(/*withEndpoint=*/false);
  const size_t size = static_cast<size_t>(options.regFileMegabytes) << 20;
  const size_t limit = platform::MaxValueBytes();
  const Case cases[] = {
      {"oversized value, lines of 25 bytes", false,
       [](Utf16Writer* out, size_t bytes, size_t) { WriteOneValue(out, bytes, 25); }},
      {"oversized value on one line", false,
       [](Utf16Writer* out, size_t bytes, size_t) { WriteOneValue(out, bytes, 1u << 20); }},
      {"values of a quarter of the limit", true,
       [](Utf16Writer* out, size_t bytes, size_t most) { WriteManyValues(out, bytes, most / 4); }},
      {"strings of a quarter of the limit", true,
       [](Utf16Writer* out, size_t bytes, size_t most) { WriteManyStrings(out, bytes, most / 4); }},
      {"DWORD values, refused at the end", false,
       [](Utf16Writer* out, size_t bytes, size_t) { WriteSmallValues(out, bytes); }},
  };
  const std::string file = registry.rootFolder() + ".reg";
  std::printf(
      "reg_file   the registry's limit %.1f MiB per value; peak resident memory of "
      "zorvamx-reg import (%s)\n",
      Mib(static_cast<int64_t>(limit)), platform::ProbeSource());
  for (const Case& c : cases) {
    {
      Utf16Writer out(file);
      if (!out.ok()) {
        std::printf("reg_file   cannot write %s\n", file.c_str());
        return;
      }
      c.write(&out, size, limit);
    }
    const bool reset = platform::ResetPeakResident();
    const int64_t before = platform::ResidentBytes();
    tools::RegCommand command;
    command.verb = tools::RegVerb::kImport;
    command.file = file;
    std::ostringstream out, err;
    const int code = tools::RunImport(command, out, err);
    const int64_t peak = platform::PeakResidentBytes() - before;
    platform::DeleteKeyTree(L"Bench\\RegFile");
    const bool expected = (code == tools::kExitDone) == c.imports;
    const int64_t fileBytes = static_cast<int64_t>(size);
    std::printf("reg_file   %-34s %5.1f MiB file: peak %+7.1f MiB  ratio %.2f of the file%s%s\n",
                c.name, Mib(fileBytes), Mib(peak), static_cast<double>(peak) / fileBytes,
                reset ? "" : " (the process's peak)",
                expected ? "" : (c.imports ? "; the import failed" : "; the file was not refused"));
  }
  std::remove(file.c_str());
}

}  // namespace zorvamx::bench
