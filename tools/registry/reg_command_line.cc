#include "registry/reg_command_line.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/registry.h"
#include "platform/text_encoding.h"

namespace zorvamx::tools {

namespace {

namespace platform = zorvamx::platform;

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

std::optional<uint64_t> ParseUnsigned(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Saturates past 32 bits, so that any length of digits stays in range.
    value = std::min<uint64_t>(value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit),
                               uint64_t{1} << 33);
  }
  return value;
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
  return platform::WideFromUtf8(path);
}

std::optional<uint32_t> ParseDwordData(std::string_view text, std::string* error) {
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::optional<uint64_t> value = ParseUnsigned(digits, base);
  if (!value || (negative && base == 16)) {
    *error = "Invalid REG_DWORD data '" + std::string(text) +
             "': expected a decimal number or 0x followed by hexadecimal digits";
    return std::nullopt;
  }
  uint64_t limit = negative ? uint64_t{1} << 31 : std::numeric_limits<uint32_t>::max();
  if (*value > limit) {
    *error = "Invalid REG_DWORD data '" + std::string(text) +
             "': does not fit in 32 bits (0 to 4294967295, or down to -2147483648)";
    return std::nullopt;
  }
  return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(*value))
                  : static_cast<uint32_t>(*value);
}

std::optional<std::vector<uint8_t>> ParseBinaryData(std::string_view text, std::string* error) {
  std::vector<uint8_t> bytes;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bool valid = text.size() % 2 == 0;
  for (size_t i = 0; valid && i < text.size(); i += 2) {
    int high = nibble(text[i]);
    int low = nibble(text[i + 1]);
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

std::optional<uint32_t> ParseTypeName(std::string_view text) {
  std::string name = Upper(text);
  if (name == "REG_DWORD") return platform::kRegDword;
  if (name == "REG_SZ") return platform::kRegSz;
  if (name == "REG_BINARY") return platform::kRegBinary;
  return std::nullopt;
}

RegParseResult ParseRegCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("Missing command (query, add, delete or watch); try /?");
  std::string verbText = Upper(args[0]);
  RegCommand command;
  if (verbText == "/?" || verbText == "-?" || verbText == "-H" || verbText == "--HELP" ||
      verbText == "HELP") {
    command.verb = RegVerb::kHelp;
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
  } else {
    return Fail("Unknown command '" + args[0] + "' (expected query, add, delete or watch)");
  }
  const std::string& verb = args[0];
  if (args.size() < 2 || IsOption(args[1])) return Fail("Missing key name after '" + verb + "'");
  std::string error;
  std::optional<std::wstring> key = ParseKeyName(args[1], &error);
  if (!key) return Fail(error);
  command.keyPath = std::move(*key);

  std::optional<std::string> typeText;
  std::optional<std::string> dataText;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string option = IsOption(arg) ? "/" + Upper(arg.substr(1)) : std::string();
    bool takesValue = option == "/V" || option == "/T" || option == "/D";
    bool allowed = (option == "/V" && command.verb != RegVerb::kWatch) ||
                   ((option == "/T" || option == "/D") && command.verb == RegVerb::kAdd) ||
                   (option == "/F" && (command.verb == RegVerb::kAdd ||
                                       command.verb == RegVerb::kDelete)) ||
                   (option == "/S" && command.verb == RegVerb::kQuery);
    if (!allowed) {
      return Fail(IsOption(arg) ? "Option '" + arg + "' is not valid for '" + verb + "'"
                                : "Unexpected argument '" + arg + "'");
    }
    if (takesValue && i + 1 >= args.size()) return Fail("Missing data after '" + arg + "'");
    bool repeated = (option == "/V" && command.valueName) || (option == "/T" && typeText) ||
                    (option == "/D" && dataText);
    if (repeated) return Fail("Option '" + arg + "' given twice");
    if (option == "/V") {
      command.valueName = platform::WideFromUtf8(args[++i]);
    } else if (option == "/T") {
      typeText = args[++i];
    } else if (option == "/D") {
      dataText = args[++i];
    } else if (option == "/F") {
      command.force = true;
    } else if (option == "/S") {
      command.recursive = true;
    }
  }

  if (command.verb == RegVerb::kAdd) {
    if (!command.valueName && (typeText || dataText)) {
      return Fail("/t and /d need a value name (/v NAME)");
    }
    if (command.valueName) {
      if (!dataText) {
        return Fail("Missing /d DATA for value '" + platform::Utf8FromWide(*command.valueName) +
                    "'");
      }
      RegValueData data;
      std::optional<uint32_t> type = ParseTypeName(typeText.value_or("REG_SZ"));
      if (!type) {
        return Fail("Unknown type '" + *typeText + "' (expected REG_DWORD, REG_SZ or REG_BINARY)");
      }
      data.type = *type;
      if (*type == platform::kRegDword) {
        std::optional<uint32_t> number = ParseDwordData(*dataText, &error);
        if (!number) return Fail(error);
        for (int shift = 0; shift < 32; shift += 8) {
          data.bytes.push_back(static_cast<uint8_t>(*number >> shift));
        }
      } else if (*type == platform::kRegBinary) {
        std::optional<std::vector<uint8_t>> bytes = ParseBinaryData(*dataText, &error);
        if (!bytes) return Fail(error);
        data.bytes = std::move(*bytes);
      } else {
        data.bytes = platform::Utf16LeFromWide(platform::WideFromUtf8(*dataText));
      }
      command.data = std::move(data);
    }
  }
  if ((command.verb == RegVerb::kAdd || command.verb == RegVerb::kDelete) &&
      !command.valueName && command.keyPath.empty()) {
    return Fail("Refusing to " + std::string(command.verb == RegVerb::kAdd ? "add" : "delete") +
                " the root key itself");
  }
  return {command, {}};
}

std::string RegUsage() {
  return
      "zorvamx-reg: the registry stand-in, used like the Windows reg command.\n"
      "\n"
      "  zorvamx-reg query  KEY [/v NAME] [/s]\n"
      "  zorvamx-reg add    KEY [/v NAME [/t REG_DWORD|REG_SZ|REG_BINARY] /d DATA] [/f]\n"
      "  zorvamx-reg delete KEY [/v NAME] [/f]\n"
      "  zorvamx-reg watch  KEY\n"
      "\n"
      "  KEY     HKLM\\path or HKEY_LOCAL_MACHINE\\path (quote it in the shell)\n"
      "  /v      a value of KEY; without it add creates KEY and delete removes\n"
      "          KEY with everything below it\n"
      "  /t      value type, REG_SZ when omitted\n"
      "  /d      data: REG_DWORD 1, 0x10 or -1; REG_SZ text; REG_BINARY hex such as 01ff\n"
      "  /f      overwrite an existing value, or delete, without refusing\n"
      "  /s      query all keys below KEY too\n"
      "  watch   print a line per change of KEY until interrupted (Ctrl-C)\n"
      "\n"
      "The root is the folder in $ZORVAMX_REGISTRY_ROOT, or the library's default.\n";
}

}  // namespace zorvamx::tools
