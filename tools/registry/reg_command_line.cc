#include "registry/reg_command_line.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

#include "common/text_checks.h"
#include "common/value_types.h"
#include "platform/hex_digit.h"
#include "platform/name_folding.h"
#include "platform/key_path_components.h"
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
  uint64_t positiveLimit =
      bits == 64 ? std::numeric_limits<uint64_t>::max() : std::numeric_limits<uint32_t>::max();
  uint64_t negativeLimit = uint64_t{1} << (bits - 1);
  if (overflow || value > (negative ? negativeLimit : positiveLimit)) {
    *error = std::string("Invalid ") + typeName + " data '" + std::string(text) +
             "': does not fit in " + std::to_string(bits) + " bits (0 to " +
             std::to_string(positiveLimit) + ", or down to -" + std::to_string(negativeLimit) + ")";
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
  std::optional<std::wstring> wide = StrictWideFromUtf8(path, "key name", error);
  if (wide && !platform::ForEachKeyPathComponent(*wide, [](std::wstring_view) { return true; })) {
    *error = "Invalid key name '" + std::string(text) +
             "': empty, '.' and '..' key names are not allowed";
    return std::nullopt;
  }
  return wide;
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
  std::wstring sep = platform::WideFromUtf8(separator);
  // One separator may end the list, as in reg's own "fax\0mail\0".
  if (wide->size() > sep.size() && wide->compare(wide->size() - sep.size(), sep.size(), sep) == 0) {
    wide->resize(wide->size() - sep.size());
  }
  if (!wide->empty()) {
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

std::optional<RegValueData> ParseValueData(uint32_t type, std::string_view text,
                                           std::string_view separator, std::string* error) {
  RegValueData data;
  data.type = type;
  switch (type) {
    case platform::kRegDwordBigEndian: {
      std::optional<uint32_t> number = ParseDwordData(text, error);
      if (!number) return std::nullopt;
      data.bytes = LittleEndian(*number, 4);
      std::reverse(data.bytes.begin(), data.bytes.end());
      break;
    }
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
    case platform::kRegExpandSz:
    case platform::kRegLink: {
      std::optional<std::wstring> wide = StrictWideFromUtf8(text, "data", error);
      if (!wide) return std::nullopt;
      if (wide->find(L'\0') != std::wstring::npos) {
        *error = "Invalid data: a NUL would end the string there";
        return std::nullopt;
      }
      data.bytes = platform::Utf16LeFromWide(*wide);
      // A link target is counted, not terminated.
      if (type == platform::kRegLink) data.bytes.resize(data.bytes.size() - 2);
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

namespace {

// One option of a command: its name in upper case, whether it takes the
// argument after it (kOptional: unless that is an option of the command),
// and what that argument is, for messages.
enum class Takes { kNothing, kArgument, kOptional };
struct OptionEntry {
  const char* name;
  Takes takes;
  const char* argument = nullptr;
};

// What a command takes before its options.
enum class Operand { kKey, kSecondKey, kFile };

// The options given, by upper-case name, with their arguments.
using Given = std::map<std::string, std::optional<std::string>>;

struct VerbTable {
  const char* name;
  RegVerb verb;
  std::vector<Operand> operands;
  std::vector<OptionEntry> options;
  // Turns the options given into the command; false, with `error`, when they
  // do not fit together.
  bool (*finish)(const Given& given, RegCommand* command, std::string* error);
};

constexpr OptionEntry kValueName = {"/V", Takes::kArgument, "a value name"};
constexpr OptionEntry kDefaultValue = {"/VE", Takes::kNothing};
constexpr OptionEntry kRecursive = {"/S", Takes::kNothing};
constexpr OptionEntry kForce = {"/F", Takes::kNothing};

bool Has(const Given& given, const char* name) { return given.count(name) != 0; }

const std::string* Argument(const Given& given, const char* name) {
  auto found = given.find(name);
  return found == given.end() || !found->second ? nullptr : &*found->second;
}

// /v NAME, /ve (and for delete /va): at most one of them.
bool TakeValueName(const Given& given, RegCommand* command, std::string* error) {
  int named = Has(given, "/V") + Has(given, "/VE") + Has(given, "/VA");
  if (named > 1) {
    *error = Has(given, "/VA") ? "Options /v, /ve and /va name values: give one of them"
                               : "Options /v and /ve name one value: give one of them, once";
    return false;
  }
  if (Has(given, "/VE")) command->valueName = std::wstring();
  if (const std::string* name = Argument(given, "/V")) {
    std::optional<std::wstring> wide = StrictWideFromUtf8(*name, "value name", error);
    if (!wide) return false;
    command->valueName = std::move(*wide);
  }
  command->allValues = Has(given, "/VA");
  return true;
}

std::optional<std::vector<uint32_t>> QueryTypes(const std::string& list, std::string* error) {
  // reg query takes these; a comma separates several.
  static const uint32_t kSearchable[] = {platform::kRegSz,       platform::kRegMultiSz,
                                         platform::kRegExpandSz, platform::kRegDword,
                                         platform::kRegBinary,   platform::kRegNone};
  std::vector<uint32_t> types;
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    std::optional<uint32_t> type = FindValueType(name);
    if (!type ||
        std::find(std::begin(kSearchable), std::end(kSearchable), *type) == std::end(kSearchable)) {
      *error = "Unknown type '" + name +
               "' for /t (query takes REG_SZ, REG_MULTI_SZ, "
               "REG_EXPAND_SZ, REG_DWORD, REG_BINARY or REG_NONE)";
      return std::nullopt;
    }
    types.push_back(*type);
    if (comma == std::string::npos) return types;
    start = comma + 1;
  }
}

bool FinishQuery(const Given& given, RegCommand* command, std::string* error) {
  const bool searching = Has(given, "/F");
  // With /f, /v without a name narrows the search to value names.
  const bool valuesOnly = searching && Has(given, "/V") && !Argument(given, "/V");
  if (!searching && Has(given, "/V") && !Argument(given, "/V")) {
    *error =
        "Missing value name after '/v' (/ve names the default value; with /f PATTERN, "
        "/v alone searches value names)";
    return false;
  }
  if (!valuesOnly && !TakeValueName(given, command, error)) return false;
  const bool narrowed = Has(given, "/K") || valuesOnly || Has(given, "/D");
  if (!searching && (narrowed || Has(given, "/E") || Has(given, "/C"))) {
    *error = "/k, /v (without a name), /d, /e and /c belong to a search: add /f PATTERN";
    return false;
  }
  if (searching && command->valueName) {
    *error = "/f searches; it does not go with /v NAME or /ve";
    return false;
  }
  command->recursive = Has(given, "/S");
  command->typeNumbers = Has(given, "/Z");
  if (const std::string* separator = Argument(given, "/SE")) {
    if (separator->empty()) {
      *error = "/se needs a separator";
      return false;
    }
    command->multiSeparator = *separator;
  }
  if (const std::string* types = Argument(given, "/T")) {
    std::optional<std::vector<uint32_t>> tags = QueryTypes(*types, error);
    if (!tags) return false;
    command->types = std::move(*tags);
  }
  if (searching) {
    RegSearch search;
    if (const std::string* pattern = Argument(given, "/F")) {
      std::optional<std::wstring> wide = StrictWideFromUtf8(*pattern, "pattern", error);
      if (!wide) return false;
      search.pattern = std::move(*wide);
    }
    if (narrowed) {
      search.keys = Has(given, "/K");
      search.values = valuesOnly;
      search.data = Has(given, "/D");
    }
    search.exact = Has(given, "/E");
    search.caseSensitive = Has(given, "/C");
    command->search = std::move(search);
  }
  return true;
}

bool FinishAdd(const Given& given, RegCommand* command, std::string* error) {
  if (!TakeValueName(given, command, error)) return false;
  command->force = Has(given, "/F");
  const std::string* typeText = Argument(given, "/T");
  const std::string* dataText = Argument(given, "/D");
  const std::string* separator = Argument(given, "/S");
  // As in reg, data without a value name is the default value's.
  if (!command->valueName && (typeText || dataText || separator)) {
    command->valueName = std::wstring();
  }
  if (!command->valueName) {
    if (command->keyPath.empty()) {
      *error = "Refusing to add the root key itself";
      return false;
    }
    return true;
  }
  std::optional<uint32_t> type = FindValueType(typeText ? *typeText : "REG_SZ");
  if (!type || !Addable(*type)) {
    *error = "Unknown type '" + *typeText + "' (expected " + AddableTypeNames() + ")";
    if (type) {
      *error =
          "The type " + TypeName(*type) + " cannot be added (expected " + AddableTypeNames() + ")";
    }
    return false;
  }
  if (separator && *type != platform::kRegMultiSz) {
    *error = "/s SEPARATOR is for REG_MULTI_SZ data only";
    return false;
  }
  if (separator && platform::WideFromUtf8(*separator).size() != 1) {
    *error = separator->empty()
                 ? "/s needs a separator of one character"
                 : "/s takes one character as the separator, not '" + *separator + "'";
    return false;
  }
  // Without /d the data is empty, and the numbers are 0.
  const bool number = *type == platform::kRegDword || *type == platform::kRegDwordBigEndian ||
                      *type == platform::kRegQword;
  std::optional<RegValueData> data = ParseValueData(*type,
                                                    dataText ? *dataText
                                                    : number ? "0"
                                                             : "",
                                                    separator ? *separator : "\\0", error);
  if (!data) return false;
  command->data = std::move(*data);
  return true;
}

bool FinishDelete(const Given& given, RegCommand* command, std::string* error) {
  if (!TakeValueName(given, command, error)) return false;
  command->force = Has(given, "/F");
  if (!command->valueName && !command->allValues && command->keyPath.empty()) {
    *error = "Refusing to delete the root key itself";
    return false;
  }
  return true;
}

bool FinishCopy(const Given& given, RegCommand* command, std::string* error) {
  command->recursive = Has(given, "/S");
  command->force = Has(given, "/F");
  const std::wstring& from = command->keyPath;
  const std::wstring& to = command->keyPath2;
  std::u16string a = platform::FoldName(from), b = platform::FoldName(to);
  // A copy into itself or below itself would never end.
  bool inside = b.size() >= a.size() && b.compare(0, a.size(), a) == 0 &&
                (b.size() == a.size() || a.empty() || b[a.size()] == u'\\');
  if (inside) {
    *error = "Cannot copy a key onto itself or into a key below it";
    return false;
  }
  if (to.empty()) {
    *error = "Refusing to copy onto the root key itself";
    return false;
  }
  return true;
}

bool FinishCompare(const Given& given, RegCommand* command, std::string* error) {
  if (!TakeValueName(given, command, error)) return false;
  command->recursive = Has(given, "/S");
  int outputs = Has(given, "/OA") + Has(given, "/OD") + Has(given, "/OS") + Has(given, "/ON");
  if (outputs > 1) {
    *error = "Options /oa, /od, /os and /on choose what is shown: give one of them";
    return false;
  }
  if (Has(given, "/OA")) command->compareOutput = CompareOutput::kAll;
  if (Has(given, "/OS")) command->compareOutput = CompareOutput::kSame;
  if (Has(given, "/ON")) command->compareOutput = CompareOutput::kNothing;
  return true;
}

bool FinishExport(const Given& given, RegCommand* command, std::string*) {
  command->overwriteFile = Has(given, "/Y");
  return true;
}

bool FinishImport(const Given&, RegCommand*, std::string*) { return true; }

bool FinishWatch(const Given& given, RegCommand* command, std::string*) {
  command->recursive = Has(given, "/S");
  return true;
}

const std::vector<VerbTable>& Verbs() {
  static const std::vector<VerbTable> kVerbs = {
      {"QUERY",
       RegVerb::kQuery,
       {Operand::kKey},
       {{"/V", Takes::kOptional},
        kDefaultValue,
        kRecursive,
        {"/SE", Takes::kArgument, "a separator"},
        {"/F", Takes::kOptional},
        {"/K", Takes::kNothing},
        {"/D", Takes::kNothing},
        {"/C", Takes::kNothing},
        {"/E", Takes::kNothing},
        {"/T", Takes::kArgument},
        {"/Z", Takes::kNothing}},
       FinishQuery},
      {"ADD",
       RegVerb::kAdd,
       {Operand::kKey},
       {kValueName,
        kDefaultValue,
        {"/T", Takes::kArgument, "a type"},
        {"/S", Takes::kArgument, "a separator"},
        {"/D", Takes::kArgument, "data"},
        kForce},
       FinishAdd},
      {"DELETE",
       RegVerb::kDelete,
       {Operand::kKey},
       {kValueName, kDefaultValue, {"/VA", Takes::kNothing}, kForce},
       FinishDelete},
      {"COPY",
       RegVerb::kCopy,
       {Operand::kKey, Operand::kSecondKey},
       {kRecursive, kForce},
       FinishCopy},
      {"COMPARE",
       RegVerb::kCompare,
       {Operand::kKey, Operand::kSecondKey},
       {kValueName,
        kDefaultValue,
        kRecursive,
        {"/OA", Takes::kNothing},
        {"/OD", Takes::kNothing},
        {"/OS", Takes::kNothing},
        {"/ON", Takes::kNothing}},
       FinishCompare},
      {"EXPORT",
       RegVerb::kExport,
       {Operand::kKey, Operand::kFile},
       {{"/Y", Takes::kNothing}},
       FinishExport},
      {"IMPORT", RegVerb::kImport, {Operand::kFile}, {}, FinishImport},
      {"WATCH", RegVerb::kWatch, {Operand::kKey}, {kRecursive}, FinishWatch},
  };
  return kVerbs;
}

// reg's commands for hive files, which the stand-in does not have.
constexpr const char* kHiveVerbs[] = {"SAVE", "RESTORE", "LOAD", "UNLOAD", "FLAGS"};

constexpr char kVerbList[] = "query, add, delete, copy, compare, export, import or watch";

bool IsOptionLike(std::string_view arg) {
  return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
}

// "/x" or "-x" as "/X"; empty when `arg` is no option at all.
std::string OptionName(std::string_view arg) {
  return IsOptionLike(arg) ? "/" + Upper(arg.substr(1)) : std::string();
}

const OptionEntry* FindOption(const VerbTable& verb, std::string_view arg) {
  std::string name = OptionName(arg);
  for (const OptionEntry& option : verb.options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

bool IsViewOption(std::string_view arg) {
  std::string name = OptionName(arg);
  return name == "/REG:32" || name == "/REG:64";  // one view here
}

bool IsOptionOf(const VerbTable& verb, std::string_view arg) {
  return FindOption(verb, arg) != nullptr || IsViewOption(arg);
}

RegParseResult Fail(std::string error) {
  RegParseResult result;
  result.error = std::move(error);
  return result;
}

// The keys and files after the command's name, from args[*next] on.
bool ReadOperands(const VerbTable& verb, const std::vector<std::string>& args, size_t* next,
                  RegCommand* command, std::string* error) {
  for (Operand operand : verb.operands) {
    const bool file = operand == Operand::kFile;
    // A file may start with '/' or be "-": only an option of the command
    // means it is missing.
    const bool missing =
        *next >= args.size() || (file ? IsOptionOf(verb, args[*next]) : IsOptionLike(args[*next]));
    if (missing) {
      *error = std::string("Missing ") + (file ? "file name" : "key name") + " after" +
               (*next == 1 ? ""
                : file     ? " the key of"
                           : " the first key of") +
               " '" + args[0] + "'";
      return false;
    }
    const std::string& text = args[(*next)++];
    if (file) {
      if (text.empty()) return *error = "The file name is empty", false;
      command->file = text;
      continue;
    }
    std::optional<std::wstring> key = ParseKeyName(text, error);
    if (!key) return false;
    (operand == Operand::kKey ? command->keyPath : command->keyPath2) = std::move(*key);
  }
  return true;
}

// The options from args[next] on, each at most once.
bool ReadOptions(const VerbTable& verb, const std::vector<std::string>& args, size_t next,
                 Given* given, std::string* error) {
  for (size_t i = next; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsViewOption(arg)) continue;
    const OptionEntry* option = FindOption(verb, arg);
    if (option == nullptr) {
      *error = IsOptionLike(arg) ? "Option '" + arg + "' is not valid for '" + args[0] + "'"
                                 : "Unexpected argument '" + arg + "'";
      return false;
    }
    const std::string name = option->name;
    if (given->count(name) != 0) {
      *error = name == "/V" || name == "/VE"
                   ? "Options /v and /ve name one value: give one of them, once"
                   : "Option '" + arg + "' given twice";
      return false;
    }
    std::optional<std::string> argument;
    const bool nextIsOption = i + 1 < args.size() && IsOptionOf(verb, args[i + 1]);
    if (option->takes == Takes::kArgument) {
      if (i + 1 >= args.size()) return *error = "Missing data after '" + arg + "'", false;
      if (nextIsOption) {
        *error = "Option '" + arg + "' needs " + option->argument +
                 (name == "/T" ? " (" + AddableTypeNames() + ")" : std::string()) + " before '" +
                 args[i + 1] + "'" + (name == "/V" ? " (/ve names the default value)" : "");
        return false;
      }
      argument = args[++i];
    } else if (option->takes == Takes::kOptional && i + 1 < args.size() && !nextIsOption) {
      argument = args[++i];
    }
    given->emplace(name, std::move(argument));
  }
  return true;
}

}  // namespace

RegParseResult ParseRegCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return Fail(std::string("Missing command (") + kVerbList + "); try /?");
  RegCommand command;
  std::string verbText = Upper(args[0]);
  for (const std::string& arg : args) {
    if (arg == "/?" || arg == "-?") return {command, {}};  // help, for any command
  }
  if (verbText == "-H" || verbText == "--HELP" || verbText == "HELP") return {command, {}};
  if (verbText == "--VERSION") {
    command.verb = RegVerb::kVersion;
    return {command, {}};
  }
  const VerbTable* verb = nullptr;
  for (const VerbTable& entry : Verbs()) {
    if (verbText == entry.name) verb = &entry;
  }
  if (verb == nullptr) {
    for (const char* hive : kHiveVerbs) {
      if (verbText == hive) {
        return Fail("'" + args[0] +
                    "' is not available: it works on hive files, which the "
                    "registry stand-in does not have (export and import save and restore keys)");
      }
    }
    return Fail("Unknown command '" + args[0] + "' (expected " + kVerbList + ")");
  }
  command.verb = verb->verb;
  std::string error;
  size_t next = 1;
  Given given;
  if (!ReadOperands(*verb, args, &next, &command, &error) ||
      !ReadOptions(*verb, args, next, &given, &error)) {
    return Fail(error);
  }
  if (!verb->finish(given, &command, &error)) return Fail(error);
  return {command, {}};
}

std::string RegUsage() {
  return "zorvamx-reg: the registry stand-in, used like the Windows reg command.\n"
         "\n"
         "  zorvamx-reg query   KEY [/v NAME | /ve] [/s] [/se SEPARATOR] [/t TYPE] [/z]\n"
         "  zorvamx-reg query   KEY /f [PATTERN] [/k] [/v] [/d] [/e] [/c] [/s] [/t TYPE]\n"
         "  zorvamx-reg add     KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA]\n"
         "                      [/f]\n"
         "  zorvamx-reg delete  KEY [/v NAME | /ve | /va] [/f]\n"
         "  zorvamx-reg copy    KEY1 KEY2 [/s] [/f]\n"
         "  zorvamx-reg compare KEY1 KEY2 [/v NAME | /ve] [/s] [/oa | /od | /os | /on]\n"
         "  zorvamx-reg export  KEY FILE [/y]      (FILE - : standard output)\n"
         "  zorvamx-reg import  FILE               (FILE - : standard input)\n"
         "  zorvamx-reg watch   KEY [/s]\n"
         "  zorvamx-reg --version\n"
         "\n"
         "  KEY     HKLM\\path or HKEY_LOCAL_MACHINE\\path (quote it in the shell)\n"
         "  /v      a value of KEY; without it add creates KEY and delete removes\n"
         "          KEY with everything below it\n"
         "  /ve     the default (unnamed) value of KEY; add with /t, /d or /s but\n"
         "          no /v sets it too\n"
         "  /va     delete: all values of KEY (its subkeys stay)\n"
         "  /t      add: the value type, REG_SZ when omitted: REG_SZ, REG_EXPAND_SZ,\n"
         "          REG_MULTI_SZ, REG_DWORD (also REG_DWORD_LITTLE_ENDIAN),\n"
         "          REG_DWORD_BIG_ENDIAN, REG_QWORD, REG_BINARY, REG_NONE, REG_LINK,\n"
         "          REG_FULL_RESOURCE_DESCRIPTOR; query: only values of these types\n"
         "          (REG_SZ, REG_MULTI_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY,\n"
         "          REG_NONE; several joined by commas)\n"
         "  /d      add: the data, empty when omitted (0 for the numbers):\n"
         "          REG_DWORD and REG_QWORD 1, 0x10 or -1; REG_SZ, REG_EXPAND_SZ and\n"
         "          REG_LINK text; REG_MULTI_SZ strings joined by \\0 (one may end\n"
         "          it); other types hex such as 01ff. query /f: search data only\n"
         "  /s      add: the REG_MULTI_SZ separator (one character, \\0 when\n"
         "          omitted); query, copy, compare, watch: all keys below KEY too\n"
         "  /se     query: the separator shown between REG_MULTI_SZ strings\n"
         "  /z      query: the type's number after its name\n"
         "  /f      add, delete, copy: overwrite or delete without refusing;\n"
         "          query: search key names, value names and data for PATTERN\n"
         "          (* matches any text, and is the pattern when none is given)\n"
         "  /k /v /d  search only key names, value names or data (any of them)\n"
         "  /e /c   match the whole text only; match case\n"
         "  /oa /od /os /on  compare: show all, the differences (the default),\n"
         "          the matches, or nothing; exit 0 identical, 2 different\n"
         "  export  write KEY and everything below it to FILE in the .reg format\n"
         "          (UTF-16LE, as regedit writes it); /y overwrites FILE\n"
         "  import  apply a .reg file (UTF-16LE, UTF-8, or for REGEDIT4 files also\n"
         "          Windows-1252). All or nothing: the whole file is checked\n"
         "          against the tree first; when a write fails (a full disk)\n"
         "          what the file had changed is put back (a value another\n"
         "          writer changed meanwhile is left as they set it, and named),\n"
         "          and an import that was killed is undone by the next write\n"
         "  watch   print a line per change of KEY until interrupted (Ctrl-C);\n"
         "          a deleted KEY is waited for until it is back\n"
         "  /reg:64 /reg:32  accepted; there is one view of the registry here\n"
         "\n"
         "Not available: save, restore, load, unload and flags work on hive files,\n"
         "which the registry stand-in does not have; remote keys (\\\\COMPUTER\\KEY)\n"
         "and roots other than HKLM neither.\n"
         "\n"
         "Exit codes: 0 done, 1 failed (a wrong command line too); compare 0\n"
         "identical, 2 different, 1 failed.\n"
         "Names and data are printed with control characters as \\xNN escapes.\n"
         "The root is the folder in $ZORVAMX_REGISTRY_ROOT, or the library's default.\n";
}

}  // namespace zorvamx::tools
