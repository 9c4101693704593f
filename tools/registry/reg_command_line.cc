#include "registry/reg_command_line.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "common/text_checks.h"
#include "platform/hex_digit.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"

namespace zorvamx::tools {

namespace {

namespace platform = zorvamx::platform;

constexpr char kTypeNames[] =
    "REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE";

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IsOption(std::string_view arg) {
  return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
}

RegParseResult Fail(std::string error) {
  RegParseResult result;
  result.error = std::move(error);
  return result;
}

// Digits in `base`; false when one is not a digit or the number passes
// 64 bits.
bool ParseUnsigned(std::string_view digits, int base, uint64_t* value, bool* overflow) {
  *value = 0;
  *overflow = false;
  if (digits.empty()) return false;
  for (char c : digits) {
    int digit = base == 16 ? platform::HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    uint64_t limit = std::numeric_limits<uint64_t>::max();
    if (*value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
      *overflow = true;  // keep reading: a later non-digit is the better message
    } else {
      *value = *value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
  }
  return true;
}

// A number of `bits` (32 or 64): decimal, 0x-hexadecimal, or a negative
// decimal stored in two's complement.
std::optional<uint64_t> ParseNumber(std::string_view text, int bits, const char* typeName,
                                    std::string* error) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t value = 0;
  bool overflow = false;
  if (!ParseUnsigned(digits, base, &value, &overflow) || (negative && base == 16)) {
    *error = std::string("Invalid ") + typeName + " data '" + std::string(text) +
             "': expected a decimal number or 0x followed by hexadecimal digits";
    return std::nullopt;
  }
  uint64_t positiveLimit = bits == 64 ? std::numeric_limits<uint64_t>::max()
                                      : std::numeric_limits<uint32_t>::max();
  uint64_t negativeLimit = uint64_t{1} << (bits - 1);
  if (overflow || value > (negative ? negativeLimit : positiveLimit)) {
    *error = std::string("Invalid ") + typeName + " data '" + std::string(text) +
             "': does not fit in " + std::to_string(bits) + " bits (0 to " +
             std::to_string(positiveLimit) + ", or down to -" + std::to_string(negativeLimit) +
             ")";
    return std::nullopt;
  }
  if (negative) value = (0 - value) & positiveLimit;
  return value;
}

std::vector<uint8_t> LittleEndian(uint64_t value, int bytes) {
  std::vector<uint8_t> out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}

// The name after /v: an option there means the name was left out.
bool IsKnownOption(std::string_view arg) {
  static const char* const kOptions[] = {"/V", "/VE", "/T", "/D", "/F", "/S", "/K", "/E",
                                         "/C", "/Y", "/REG:32", "/REG:64", "/?"};
  if (!IsOption(arg)) return false;
  std::string option = "/" + Upper(arg.substr(1));
  return std::find(std::begin(kOptions), std::end(kOptions), option) != std::end(kOptions);
}

}  // namespace

std::optional<std::wstring> ParseKeyName(std::string_view text, std::string* error) {
  size_t separator = text.find('\\');
  std::string root = Upper(text.substr(0, separator));
  if (root != "HKLM" && root != "HKEY_LOCAL_MACHINE") {
    if (separator == std::string_view::npos && Upper(text).rfind("HKLM", 0) == 0) {
      *error = "Invalid key name '" + std::string(text) +
               "': no '\\' after HKLM (quote the key in the shell, e.g. 'HKLM\\SOFTWARE\\...')";
    } else {
      *error = "Invalid key name '" + std::string(text) +
               "': the root must be HKLM or HKEY_LOCAL_MACHINE";
    }
    return std::nullopt;
  }
  if (separator == std::string_view::npos) return std::wstring();
  std::string_view path = text.substr(separator + 1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);  // as reg accepts
  if (path.empty()) return std::wstring();
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty() || name == "." || name == "..") {
      *error = "Invalid key name '" + std::string(text) +
               "': empty, '.' and '..' key names are not allowed";
      return std::nullopt;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return StrictWideFromUtf8(path, "key name", error);
}

std::optional<uint32_t> ParseDwordData(std::string_view text, std::string* error) {
  std::optional<uint64_t> value = ParseNumber(text, 32, "REG_DWORD", error);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

std::optional<uint64_t> ParseQwordData(std::string_view text, std::string* error) {
  return ParseNumber(text, 64, "REG_QWORD", error);
}

std::optional<std::vector<uint8_t>> ParseBinaryData(std::string_view text, std::string* error) {
  std::vector<uint8_t> bytes;
  bool valid = text.size() % 2 == 0;
  for (size_t i = 0; valid && i < text.size(); i += 2) {
    int high = platform::HexDigit(text[i]);
    int low = platform::HexDigit(text[i + 1]);
    valid = high >= 0 && low >= 0;
    if (valid) bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  if (!valid) {
    *error = "Invalid REG_BINARY data '" + std::string(text) +
             "': expected an even number of hexadecimal digits, e.g. 01ff";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ParseMultiStringData(std::string_view text,
                                                         std::string_view separator,
                                                         std::string* error) {
  std::optional<std::wstring> wide = StrictWideFromUtf8(text, "REG_MULTI_SZ data", error);
  if (!wide) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (!wide->empty()) {
    std::wstring sep = platform::WideFromUtf8(separator);
    size_t start = 0;
    while (true) {
      size_t end = wide->find(sep, start);
      std::wstring part = wide->substr(start, end == std::wstring::npos ? end : end - start);
      if (part.empty()) {
        // An empty string would end the list early for every reader.
        *error = "Invalid REG_MULTI_SZ data '" + std::string(text) +
                 "': it holds an empty string (separators side by side, or at an end)";
        return std::nullopt;
      }
      std::vector<uint8_t> unit = platform::Utf16LeFromWide(part);
      bytes.insert(bytes.end(), unit.begin(), unit.end());
      if (end == std::wstring::npos) break;
      start = end + sep.size();
    }
  }
  bytes.push_back(0);  // the closing empty string
  bytes.push_back(0);
  return bytes;
}

std::optional<uint32_t> ParseTypeName(std::string_view text) {
  std::string name = Upper(text);
  if (name == "REG_NONE") return platform::kRegNone;
  if (name == "REG_SZ") return platform::kRegSz;
  if (name == "REG_EXPAND_SZ") return platform::kRegExpandSz;
  if (name == "REG_BINARY") return platform::kRegBinary;
  if (name == "REG_DWORD") return platform::kRegDword;
  if (name == "REG_MULTI_SZ") return platform::kRegMultiSz;
  if (name == "REG_QWORD") return platform::kRegQword;
  return std::nullopt;
}

std::optional<RegValueData> ParseValueData(uint32_t type, std::string_view text,
                                           std::string_view separator, std::string* error) {
  RegValueData data;
  data.type = type;
  switch (type) {
    case platform::kRegDword: {
      std::optional<uint32_t> number = ParseDwordData(text, error);
      if (!number) return std::nullopt;
      data.bytes = LittleEndian(*number, 4);
      break;
    }
    case platform::kRegQword: {
      std::optional<uint64_t> number = ParseQwordData(text, error);
      if (!number) return std::nullopt;
      data.bytes = LittleEndian(*number, 8);
      break;
    }
    case platform::kRegMultiSz: {
      std::optional<std::vector<uint8_t>> bytes = ParseMultiStringData(text, separator, error);
      if (!bytes) return std::nullopt;
      data.bytes = std::move(*bytes);
      break;
    }
    case platform::kRegSz:
    case platform::kRegExpandSz: {
      std::optional<std::wstring> wide = StrictWideFromUtf8(text, "data", error);
      if (!wide) return std::nullopt;
      if (wide->find(L'\0') != std::wstring::npos) {
        *error = "Invalid data: a NUL would end the string there";
        return std::nullopt;
      }
      data.bytes = platform::Utf16LeFromWide(*wide);
      break;
    }
    default: {
      std::optional<std::vector<uint8_t>> bytes = ParseBinaryData(text, error);
      if (!bytes) return std::nullopt;
      data.bytes = std::move(*bytes);
      break;
    }
  }
  return data;
}

RegParseResult ParseRegCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) {
    return Fail("Missing command (query, add, delete, export, import or watch); try /?");
  }
  std::string verbText = Upper(args[0]);
  RegCommand command;
  if (verbText == "/?" || verbText == "-?" || verbText == "-H" || verbText == "--HELP" ||
      verbText == "HELP") {
    command.verb = RegVerb::kHelp;
    return {command, {}};
  }
  if (verbText == "--VERSION") {
    command.verb = RegVerb::kVersion;
    return {command, {}};
  }
  if (verbText == "QUERY") {
    command.verb = RegVerb::kQuery;
  } else if (verbText == "ADD") {
    command.verb = RegVerb::kAdd;
  } else if (verbText == "DELETE") {
    command.verb = RegVerb::kDelete;
  } else if (verbText == "WATCH") {
    command.verb = RegVerb::kWatch;
  } else if (verbText == "EXPORT") {
    command.verb = RegVerb::kExport;
  } else if (verbText == "IMPORT") {
    command.verb = RegVerb::kImport;
  } else {
    return Fail("Unknown command '" + args[0] +
                "' (expected query, add, delete, export, import or watch)");
  }
  const std::string& verb = args[0];
  const RegVerb v = command.verb;
  size_t next = 1;
  std::string error;
  if (v == RegVerb::kImport) {
    // A path may start with '/'; only a known option means the name is missing.
    if (args.size() < 2 || IsKnownOption(args[1])) {
      return Fail("Missing file name after '" + verb + "'");
    }
    command.file = args[next++];
  } else {
    if (args.size() < 2 || IsOption(args[1])) return Fail("Missing key name after '" + verb + "'");
    std::optional<std::wstring> key = ParseKeyName(args[next++], &error);
    if (!key) return Fail(error);
    command.keyPath = std::move(*key);
    if (v == RegVerb::kExport) {
      if (args.size() < 3 || IsKnownOption(args[2])) {
        return Fail("Missing file name after the key of '" + verb + "'");
      }
      command.file = args[next++];
    }
  }

  std::optional<std::string> typeText;
  std::optional<std::string> dataText;
  std::optional<std::string> separator;
  std::optional<std::string> pattern;
  bool searchKeys = false, searchValues = false, searchData = false;
  bool exact = false, caseSensitive = false;
  bool nameGiven = false;
  bool isQuery = v == RegVerb::kQuery, isAdd = v == RegVerb::kAdd;
  for (size_t i = next; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string option = IsOption(arg) ? "/" + Upper(arg.substr(1)) : std::string();
    bool hasNext = i + 1 < args.size();
    if (option == "/REG:64" || option == "/REG:32") continue;  // one view here
    bool valueNamed = isQuery || isAdd || v == RegVerb::kDelete;
    bool allowed = ((option == "/V" || option == "/VE") && valueNamed) ||
                   ((option == "/T" || option == "/D") && isAdd) ||
                   (option == "/S" && (isQuery || isAdd)) ||
                   (option == "/F" && valueNamed) ||
                   ((option == "/K" || option == "/E" || option == "/C") && isQuery) ||
                   (option == "/Y" && v == RegVerb::kExport);
    // In query, /d narrows a /f search to data.
    if (option == "/D" && isQuery) allowed = true;
    if (!allowed) {
      return Fail(IsOption(arg) ? "Option '" + arg + "' is not valid for '" + verb + "'"
                                : "Unexpected argument '" + arg + "'");
    }
    if (option == "/V" && isQuery && (!hasNext || IsKnownOption(args[i + 1]))) {
      searchValues = true;  // /v without a name: search value names
      continue;
    }
    if (option == "/D" && isQuery) {
      searchData = true;
      continue;
    }
    if (option == "/F" && isQuery) {
      if (pattern) return Fail("Option '" + arg + "' given twice");
      if (!hasNext) return Fail("Missing pattern after '/f' (use * to match everything)");
      pattern = args[++i];
      continue;
    }
    bool takesValue = option == "/V" || option == "/T" || option == "/D" ||
                      (option == "/S" && isAdd);
    if (takesValue && !hasNext) return Fail("Missing data after '" + arg + "'");
    if (option == "/T" && IsOption(args[i + 1])) {
      return Fail("Option '" + arg + "' needs a type (" + std::string(kTypeNames) +
                  ") before '" + args[i + 1] + "'");
    }
    if (option == "/V" && IsKnownOption(args[i + 1])) {
      return Fail("Option '" + arg + "' needs a value name before '" + args[i + 1] +
                  "' (/ve names the default value)");
    }
    bool repeated = ((option == "/V" || option == "/VE") && nameGiven) ||
                    (option == "/T" && typeText) || (option == "/D" && dataText) ||
                    (option == "/S" && isAdd && separator);
    if (repeated) {
      return Fail(option == "/V" || option == "/VE"
                      ? "Options /v and /ve name one value: give one of them, once"
                      : "Option '" + arg + "' given twice");
    }
    if (option == "/V") {
      std::optional<std::wstring> name = StrictWideFromUtf8(args[++i], "value name", &error);
      if (!name) return Fail(error);
      command.valueName = std::move(*name);
      nameGiven = true;
    } else if (option == "/VE") {
      command.valueName = std::wstring();
      nameGiven = true;
    } else if (option == "/T") {
      typeText = args[++i];
    } else if (option == "/D") {
      dataText = args[++i];
    } else if (option == "/S" && isAdd) {
      separator = args[++i];
    } else if (option == "/F") {
      command.force = true;
    } else if (option == "/S") {
      command.recursive = true;
    } else if (option == "/K") {
      searchKeys = true;
    } else if (option == "/E") {
      exact = true;
    } else if (option == "/C") {
      caseSensitive = true;
    } else if (option == "/Y") {
      command.overwriteFile = true;
    }
  }

  if (isQuery) {
    if (!pattern && searchValues && !searchKeys && !searchData && !exact && !caseSensitive) {
      return Fail("Missing value name after '/v' (/ve names the default value; with /f PATTERN, "
                  "/v alone searches value names)");
    }
    if (!pattern && (searchKeys || searchValues || searchData || exact || caseSensitive)) {
      return Fail("/k, /v (without a name), /d, /e and /c belong to a search: add /f PATTERN");
    }
    if (pattern) {
      if (command.valueName) return Fail("/f searches; it does not go with /v NAME or /ve");
      std::optional<std::wstring> wide = StrictWideFromUtf8(*pattern, "pattern", &error);
      if (!wide) return Fail(error);
      RegSearch search;
      search.pattern = std::move(*wide);
      if (searchKeys || searchValues || searchData) {
        search.keys = searchKeys;
        search.values = searchValues;
        search.data = searchData;
      }
      search.exact = exact;
      search.caseSensitive = caseSensitive;
      command.search = std::move(search);
    }
  }
  if (isAdd) {
    if (!nameGiven && (typeText || dataText || separator)) {
      return Fail("/t, /d and /s need a value name (/v NAME, or /ve for the default value)");
    }
    if (nameGiven) {
      std::optional<uint32_t> type = ParseTypeName(typeText.value_or("REG_SZ"));
      if (!type) return Fail("Unknown type '" + *typeText + "' (expected " + kTypeNames + ")");
      if (separator && *type != platform::kRegMultiSz) {
        return Fail("/s SEPARATOR is for REG_MULTI_SZ data only");
      }
      if (separator && separator->empty()) return Fail("/s needs a separator of one character");
      if (separator && platform::WideFromUtf8(*separator).size() != 1) {
        return Fail("/s takes one character as the separator, not '" + *separator + "'");
      }
      if (!dataText && *type != platform::kRegNone) {
        std::string name = command.valueName->empty()
                               ? "(Default)"
                               : platform::Utf8FromWide(*command.valueName);
        return Fail("Missing /d DATA for value '" + name + "'");
      }
      std::optional<RegValueData> data = ParseValueData(
          *type, dataText.value_or(""), separator.value_or("\\0"), &error);
      if (!data) return Fail(error);
      command.data = std::move(*data);
    }
  }
  if ((isAdd || v == RegVerb::kDelete) && !nameGiven && command.keyPath.empty()) {
    return Fail("Refusing to " + std::string(isAdd ? "add" : "delete") + " the root key itself");
  }
  if (v == RegVerb::kExport && command.file.empty()) return Fail("The file name is empty");
  return {command, {}};
}

std::string RegUsage() {
  return
      "zorvamx-reg: the registry stand-in, used like the Windows reg command.\n"
      "\n"
      "  zorvamx-reg query  KEY [/v NAME | /ve] [/s]\n"
      "  zorvamx-reg query  KEY /f PATTERN [/k] [/v] [/d] [/e] [/c] [/s]\n"
      "  zorvamx-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
      "  zorvamx-reg delete KEY [/v NAME | /ve] [/f]\n"
      "  zorvamx-reg export KEY FILE [/y]\n"
      "  zorvamx-reg import FILE\n"
      "  zorvamx-reg watch  KEY\n"
      "  zorvamx-reg --version\n"
      "\n"
      "  KEY     HKLM\\path or HKEY_LOCAL_MACHINE\\path (quote it in the shell)\n"
      "  /v      a value of KEY; without it add creates KEY and delete removes\n"
      "          KEY with everything below it\n"
      "  /ve     the default (unnamed) value of KEY\n"
      "  /t      value type, REG_SZ when omitted: REG_SZ, REG_EXPAND_SZ,\n"
      "          REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE\n"
      "  /d      data: REG_DWORD and REG_QWORD 1, 0x10 or -1; REG_SZ and\n"
      "          REG_EXPAND_SZ text; REG_MULTI_SZ strings joined by \\0;\n"
      "          REG_BINARY and REG_NONE hex such as 01ff\n"
      "  /s      with add: the REG_MULTI_SZ separator (one character, \\0 when\n"
      "          omitted); with query: all keys below KEY too\n"
      "  /f      add, delete: overwrite an existing value, or delete, without\n"
      "          refusing; query: search key names, value names and data for\n"
      "          PATTERN (* matches everything), printing what matches\n"
      "  /k /v /d  search only key names, value names or data (any of them)\n"
      "  /e /c   match the whole text only; match case\n"
      "  export  write KEY and everything below it to FILE in the .reg format\n"
      "          (UTF-16LE, as regedit writes it); /y overwrites FILE\n"
      "  import  apply a .reg file (UTF-16LE or UTF-8, \"Windows Registry Editor\n"
      "          Version 5.00\" or REGEDIT4); the whole file is checked first,\n"
      "          and a file with an error changes nothing\n"
      "  watch   print a line per change of KEY until interrupted (Ctrl-C)\n"
      "  /reg:64 /reg:32  accepted; there is one view of the registry here\n"
      "\n"
      "Names and data are printed with control characters as \\xNN escapes.\n"
      "The root is the folder in $ZORVAMX_REGISTRY_ROOT, or the library's default.\n";
}

}  // namespace zorvamx::tools
