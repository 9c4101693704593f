#include "registry/reg_command_line.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/text_checks.h"
#include "common/value_types.h"
#include "platform/name_folding.h"
#include "platform/key_path_components.h"
#include "platform/little_endian.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"

namespace zorvamx::tools {

namespace {

namespace platform = zorvamx::platform;

// The cast to unsigned char is needed because toupper is undefined for negative values, which the
// bytes of a UTF-8 character are where char is signed.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Returns the path below the root. An empty string is a valid answer and means the root key
// itself; failure is the empty optional, so callers must not confuse the two.
std::optional<std::wstring> ParseKeyName(std::string_view text, std::string* error) {
  size_t separator = text.find('\\');
  // Without a backslash `separator` is npos, and substr then takes the whole text as the root's
  // name.
  std::string root = Upper(text.substr(0, separator));
  if (root != "HKLM" && root != "HKEY_LOCAL_MACHINE") {
    // An unquoted HKLM\SOFTWARE reaches the program as HKLMSOFTWARE, because the shell removes the
    // backslash. A root that merely begins with HKLM and has no backslash therefore gets the hint
    // about quoting.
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
  // Only one backslash is dropped. With two at the end, one remains and leaves an empty last name,
  // which the component check below refuses.
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);  // as reg accepts
  if (path.empty()) return std::wstring();
  std::optional<std::wstring> wide = StrictWideFromUtf8(path, "key name", error);
  // The callback accepts every name, so a false result comes from the walk's own rules for names.
  if (wide && !platform::ForEachKeyPathComponent(*wide, [](std::wstring_view) { return true; })) {
    *error = "Invalid key name '" + std::string(text) +
             "': empty, '.' and '..' key names are not allowed";
    return std::nullopt;
  }
  return wide;
}

namespace {

// One option of a command: its name in upper case, whether it takes the
// argument after it (kOptional: unless that is an option of the command),
// what that argument is, for messages, and what the option does, for the
// command's help ("/x ARG", two spaces, the text, which may run on to
// further lines).
enum class Takes { kNothing, kArgument, kOptional };
struct OptionEntry {
  const char* name;
  Takes takes;
  const char* argument;
  const char* help;
};

// What a command takes before its options.
enum class Operand { kKey, kSecondKey, kFile };

// The options given, by upper-case name, with their arguments.
using Given = std::map<std::string, std::optional<std::string>>;

struct VerbTable {
  const char* name;
  RegVerb verb;
  std::vector<const char*> synopses;  // after "zorvamx-reg name", one per form
  const char* summary;                // what the command does, for its help
  std::vector<Operand> operands;
  std::vector<OptionEntry> options;
  // Turns the options given into the command; false, with `error`, when they
  // do not fit together.
  bool (*finish)(const Given& given, RegCommand* command, std::string* error);
};

constexpr OptionEntry kValueName = {"/V", Takes::kArgument, "a value name",
                                    "/v NAME  the value NAME"};
constexpr OptionEntry kDefaultValue = {"/VE", Takes::kNothing, nullptr,
                                       "/ve  the default (unnamed) value"};

bool Has(const Given& given, const char* name) { return given.count(name) != 0; }

// Null means either that the option was not given or that it was given without an argument;
// callers that care ask Has as well. The pointer leads into `given` and is good only as long as
// that map is.
const std::string* Argument(const Given& given, const char* name) {
  auto found = given.find(name);
  return found == given.end() || !found->second ? nullptr : &*found->second;
}

// /v NAME, /ve (and for delete /va): at most one of them.
bool TakeValueName(const Given& given, RegCommand* command, std::string* error) {
  // Each Has counts as 0 or 1. Asking for /VA is harmless for the other verbs: ReadOptions refuses
  // an option its verb does not list, so it cannot be in the map.
  int named = Has(given, "/V") + Has(given, "/VE") + Has(given, "/VA");
  if (named > 1) {
    *error = Has(given, "/VA") ? "Options /v, /ve and /va name values: give one of them"
                               : "Options /v and /ve name one value: give one of them, once";
    return false;
  }
  // The default value is the one with the empty name. That differs from leaving `valueName` unset,
  // which means that no value was named at all.
  if (Has(given, "/VE")) command->valueName = std::wstring();
  if (const std::string* name = Argument(given, "/V")) {
    std::optional<std::wstring> wide = StrictWideFromUtf8(*name, "value name", error);
    if (!wide) return false;
    command->valueName = std::move(*wide);
  }
  command->allValues = Has(given, "/VA");
  return true;
}

// query /t: the types add takes, a comma between several.
std::optional<std::vector<uint32_t>> QueryTypes(const std::string& list, std::string* error) {
  std::vector<uint32_t> types;
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    std::optional<uint32_t> type = FindValueType(name);
    if (!type || !Addable(*type)) {
      *error = "Unknown type '" + name + "' for /t (expected " + AddableTypeNames() +
               ", several joined by commas)";
      return std::nullopt;
    }
    types.push_back(*type);
    if (comma == std::string::npos) return types;
    start = comma + 1;
  }
}

bool FinishQuery(const Given& given, RegCommand* command, std::string* error) {
  // The presence of /f is what makes this a search; its pattern may be missing.
  const bool searching = Has(given, "/F");
  // With /f, /v without a name narrows the search to value names.
  const bool valuesOnly = searching && Has(given, "/V") && !Argument(given, "/V");
  if (!searching && Has(given, "/V") && !Argument(given, "/V")) {
    *error =
        "Missing value name after '/v' (/ve names the default value; with /f PATTERN, "
        "/v alone searches value names)";
    return false;
  }
  // In a value-name search /v says where to look, so there is no name to take from it.
  if (!valuesOnly && !TakeValueName(given, command, error)) return false;
  // These three limit where a search looks, and more than one may be given.
  const bool narrowed = Has(given, "/K") || valuesOnly || Has(given, "/D");
  if (!searching && (narrowed || Has(given, "/E") || Has(given, "/C"))) {
    *error = "/k, /v (without a name), /d, /e and /c belong to a search: add /f PATTERN";
    return false;
  }
  // Checked after TakeValueName, since that is what sets `valueName`. A name would select one
  // value, while a search goes through many.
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
    // Only stored when /se was given; otherwise the command keeps the separator it was constructed
    // with.
    command->multiSeparator = *separator;
  }
  if (const std::string* types = Argument(given, "/T")) {
    std::optional<std::vector<uint32_t>> tags = QueryTypes(*types, error);
    if (!tags) return false;
    command->types = std::move(*tags);
  }
  if (searching) {
    RegSearch search;
    // /f without an argument leaves the pattern as RegSearch constructs it, which the usage text
    // gives as `*`.
    if (const std::string* pattern = Argument(given, "/F")) {
      std::optional<std::wstring> wide = StrictWideFromUtf8(*pattern, "pattern", error);
      if (!wide) return false;
      search.pattern = std::move(*wide);
    }
    // Without a limit the three flags keep their defaults, and the search covers key names, value
    // names and data. Once one is given all three are set, so those not named are switched off: /k
    // /d searches keys and data but not value names.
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
  // HKLM and HKLM\ name the root, which holds keys only.
  if (command->keyPath.empty()) {
    *error = "Refusing to add to the root key itself: name a key below HKEY_LOCAL_MACHINE";
    return false;
  }
  if (!command->valueName) return true;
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
  std::optional<RegValueData> data =
      ParseValueData(*type, dataText ? std::optional<std::string_view>(*dataText) : std::nullopt,
                     separator ? *separator : "\\0", error);
  if (!data) return false;
  command->data = std::move(*data);
  return true;
}

bool FinishDelete(const Given& given, RegCommand* command, std::string* error) {
  if (!TakeValueName(given, command, error)) return false;
  command->force = Has(given, "/F");
  // With neither a value name nor /va the key itself is to go. Values of the root may still be
  // deleted.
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
  // Both paths are folded first, so that names differing only in case count as the same key.
  std::u16string a = platform::FoldName(from), b = platform::FoldName(to);
  // A copy into itself or below itself would never end.
  bool inside = b.size() >= a.size() && b.compare(0, a.size(), a) == 0 &&
                (b.size() == a.size() || a.empty() || b[a.size()] == u'\\');
  // The character after the common part decides. From "A" to "a\B" is inside, because a backslash
  // follows; from "A" to "AB" is not, because a letter does. From the root, whose path is empty,
  // every target is inside.
  if (inside) {
    *error = "Cannot copy a key onto itself or into a key below it";
    return false;
  }
  // Reached only when the source is below the root, as copying the root onto itself was caught
  // above.
  if (to.empty()) {
    *error = "Refusing to copy onto the root key itself";
    return false;
  }
  return true;
}

bool FinishCompare(const Given& given, RegCommand* command, std::string* error) {
  if (!TakeValueName(given, command, error)) return false;
  command->recursive = Has(given, "/S");
  // At most one of the four may be given, as each picks a different `compareOutput`.
  int outputs = Has(given, "/OA") + Has(given, "/OD") + Has(given, "/OS") + Has(given, "/ON");
  if (outputs > 1) {
    *error = "Options /oa, /od, /os and /on choose what is shown: give one of them";
    return false;
  }
  // /od needs no line of its own: showing the differences is the default, so `compareOutput`
  // already has that value.
  if (Has(given, "/OA")) command->compareOutput = CompareOutput::kAll;
  if (Has(given, "/OS")) command->compareOutput = CompareOutput::kSame;
  if (Has(given, "/ON")) command->compareOutput = CompareOutput::kNothing;
  return true;
}

// An existing file is a matter for whoever carries out the command; this only passes on whether /y
// allows overwriting it.
bool FinishExport(const Given& given, RegCommand* command, std::string*) {
  command->overwriteFile = Has(given, "/Y");
  return true;
}

// Import has no options, and its file is already in the command, but the parser calls `finish` for
// every verb, so the row needs a function.
bool FinishImport(const Given&, RegCommand*, std::string*) { return true; }

bool FinishWatch(const Given& given, RegCommand* command, std::string*) {
  command->recursive = Has(given, "/S");
  return true;
}

const std::vector<VerbTable>& Verbs() {
  static const std::vector<VerbTable> kVerbs = {
      {"QUERY",
       RegVerb::kQuery,
       {"KEY [/v [NAME] | /ve] [/s] [/se SEPARATOR] [/t TYPE] [/z]",
        "KEY /f [PATTERN] [/k] [/v] [/d] [/e] [/c] [/s] [/t TYPE] [/z]"},
       "Prints the values of KEY and the names of its subkeys, one value, or what a search finds.",
       {Operand::kKey},
       {{"/V", Takes::kOptional, nullptr,
         "/v NAME  only the value NAME (with /s: in every key below KEY too); with /f: search "
         "value names only"},
        kDefaultValue,
        {"/S", Takes::kNothing, nullptr, "/s  every key below KEY too"},
        {"/SE", Takes::kArgument, "a separator",
         "/se SEPARATOR  shown between REG_MULTI_SZ strings (\\0 when omitted)"},
        {"/F", Takes::kOptional, nullptr,
         "/f PATTERN  search key names, value names and data for PATTERN (a part of the text, "
         "case-insensitive; * matches any text, and is the pattern when none is given)"},
        {"/K", Takes::kNothing, nullptr, "/k  with /f: search key names only"},
        {"/D", Takes::kNothing, nullptr, "/d  with /f: search data only"},
        {"/C", Takes::kNothing, nullptr, "/c  with /f: match case"},
        {"/E", Takes::kNothing, nullptr, "/e  with /f: match the whole text only"},
        {"/T", Takes::kArgument, "a type",
         "/t TYPE  only values of TYPE (any type add takes; several joined by commas)"},
        {"/Z", Takes::kNothing, nullptr, "/z  the type's number after its name"}},
       FinishQuery},
      {"ADD",
       RegVerb::kAdd,
       {"KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]"},
       "Creates KEY and its parents, and sets a value. Without /v, /ve, /t, /s and /d it gives a "
       "new key an empty default value, as reg does; with /t, /s or /d but no /v it sets the "
       "default value.",
       {Operand::kKey},
       {kValueName,
        kDefaultValue,
        {"/T", Takes::kArgument, "a type",
         "/t TYPE  REG_SZ when omitted; REG_DWORD_LITTLE_ENDIAN is REG_DWORD"},
        {"/S", Takes::kArgument, "a separator",
         "/s SEPARATOR  the one character between REG_MULTI_SZ strings (\\0 when omitted)"},
        {"/D", Takes::kArgument, "data",
         "/d DATA  the numbers decimal or 0x-hexadecimal (needed for them); REG_SZ, REG_EXPAND_SZ, "
         "REG_NONE and REG_LINK text; REG_MULTI_SZ strings joined by the separator (one may end "
         "the list); the other types hexadecimal digits such as 01ff. Empty when omitted"},
        {"/F", Takes::kNothing, nullptr, "/f  replace an existing value"}},
       FinishAdd},
      {"DELETE",
       RegVerb::kDelete,
       {"KEY [/v NAME | /ve | /va] [/f]"},
       "Deletes a value, all values of KEY, or KEY with everything below it.",
       {Operand::kKey},
       {kValueName,
        kDefaultValue,
        {"/VA", Takes::kNothing, nullptr, "/va  all values of KEY (its subkeys stay)"},
        {"/F", Takes::kNothing, nullptr, "/f  delete (without it nothing is deleted)"}},
       FinishDelete},
      {"COPY",
       RegVerb::kCopy,
       {"KEY1 KEY2 [/s] [/f]"},
       "Copies the values of KEY1 into KEY2, all or nothing.",
       {Operand::kKey, Operand::kSecondKey},
       {{"/S", Takes::kNothing, nullptr, "/s  every key below KEY1 too"},
        {"/F", Takes::kNothing, nullptr, "/f  replace values that exist in KEY2"}},
       FinishCopy},
      {"COMPARE",
       RegVerb::kCompare,
       {"KEY1 KEY2 [/v NAME | /ve] [/s] [/oa | /od | /os | /on]"},
       "Compares two keys' values (< KEY1, > KEY2, = both); exits 0 when they are identical, 2 "
       "when they differ.",
       {Operand::kKey, Operand::kSecondKey},
       {kValueName,
        kDefaultValue,
        {"/S", Takes::kNothing, nullptr, "/s  every key below them too"},
        {"/OA", Takes::kNothing, nullptr, "/oa  show the differences and the matches"},
        {"/OD", Takes::kNothing, nullptr, "/od  show the differences (the default)"},
        {"/OS", Takes::kNothing, nullptr, "/os  show the matches"},
        {"/ON", Takes::kNothing, nullptr, "/on  show nothing"}},
       FinishCompare},
      {"EXPORT",
       RegVerb::kExport,
       {"KEY FILE [/y]"},
       "Writes KEY and everything below it to FILE (- : standard output) in the .reg format, "
       "UTF-16LE as regedit writes it.",
       {Operand::kKey, Operand::kFile},
       {{"/Y", Takes::kNothing, nullptr, "/y  replace an existing FILE"}},
       FinishExport},
      {"IMPORT",
       RegVerb::kImport,
       {"FILE"},
       "Applies a .reg file (- : standard input; UTF-16LE, UTF-8, or for REGEDIT4 files also "
       "Windows-1252), all or nothing: the whole file is checked against the tree first, a "
       "malformed one is refused with its line, and when a write fails what the file had changed "
       "is put back (a value another writer changed meanwhile is left as they set it, and "
       "named); an import that was killed is undone by the next write.",
       {Operand::kFile},
       {},
       FinishImport},
      {"WATCH",
       RegVerb::kWatch,
       {"KEY [/s]"},
       "Prints a line per change of KEY until interrupted (Ctrl-C); a deleted KEY is waited for "
       "until it is back.",
       {Operand::kKey},
       {{"/S", Takes::kNothing, nullptr, "/s  every key below KEY too"}},
       FinishWatch},
  };
  return kVerbs;
}

// reg's commands for hive files, which the stand-in does not have.
constexpr const char* kHiveVerbs[] = {"SAVE", "RESTORE", "LOAD", "UNLOAD", "FLAGS"};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "query, add, ... or watch", from the table.
std::string VerbList() {
  std::string list;
  const std::vector<VerbTable>& verbs = Verbs();
  for (size_t i = 0; i < verbs.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == verbs.size() ? " or " : ", ") + Lower(verbs[i].name);
  }
  return list;
}

constexpr char kViewHelp[] =
    "/reg:64, /reg:32  accepted once; there is one view of the registry here";
constexpr char kDifferences[] =
    "What differs from reg.exe, and the stand-in's limits: \"Differences from\n"
    "reg.exe\" in zorvamx-reg(1).\n";

// `text` in lines of at most 78 characters, each after `indent` spaces but
// the first, which follows `lead`.
std::string Wrapped(std::string lead, std::string_view text, size_t indent) {
  std::string out = std::move(lead);
  const size_t lineStart = out.rfind('\n');
  size_t column = lineStart == std::string::npos ? out.size() : out.size() - lineStart - 1;
  while (!text.empty()) {
    size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (column > indent && column + 1 + word.size() > 78) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out + "\n";
}

// "/x TEXT  what it does" as "  /x TEXT      what it does", the texts in a
// column of their own.
std::string HelpLines(std::string_view help) {
  constexpr size_t kColumn = 16;
  const size_t gap = help.find("  ");
  std::string lead = "  " + std::string(help.substr(0, gap));
  lead += lead.size() + 2 <= kColumn ? std::string(kColumn - lead.size(), ' ')
                                     : "\n" + std::string(kColumn, ' ');
  return Wrapped(lead, help.substr(gap + 2), kColumn);
}

// Judges by form alone: a single "-" or "/" is too short, which leaves "-" free to name standard
// input or output. Data such as "-1" does look like an option here, so arguments of options are
// tested with IsOptionOf instead.
bool IsOptionLike(std::string_view arg) {
  return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
}

// "/x" or "-x" as "/X"; empty when `arg` is no option at all.
std::string OptionName(std::string_view arg) {
  return IsOptionLike(arg) ? "/" + Upper(arg.substr(1)) : std::string();
}

const OptionEntry* FindOption(const VerbTable& verb, std::string_view arg) {
  // For text that is no option the name is empty and matches no entry. "-ve", "/ve" and "/VE" all
  // become "/VE".
  std::string name = OptionName(arg);
  for (const OptionEntry& option : verb.options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

bool IsViewOption(std::string_view arg) {
  // Accepted for every verb without being in its table, and given no effect by ReadOptions.
  std::string name = OptionName(arg);
  return name == "/REG:32" || name == "/REG:64";  // one view here
}

bool IsOptionOf(const VerbTable& verb, std::string_view arg) {
  return FindOption(verb, arg) != nullptr || IsViewOption(arg);
}

// The command in the result stays as constructed; callers are meant to look at `error` first.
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
    // `*next` is still 1 when the first operand is missing, so the message names only the verb.
    // For copy with one key it is 2, and the text becomes "Missing key name after the first key of
    // 'copy'".
    if (missing) {
      *error = std::string("Missing ") + (file ? "file name" : "key name") + " after" +
               (*next == 1 ? ""
                : file     ? " the key of"
                           : " the first key of") +
               " '" + args[0] + "'";
      return false;
    }
    // Moves `*next` past the operand, so that on success it stands at the first option.
    const std::string& text = args[(*next)++];
    if (file) {
      // The comma sets the message and then yields false as the result.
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
    if (IsViewOption(arg)) {
      // reg takes one view, once.
      if (given->count("/REG") != 0) {
        *error = "Options /reg:32 and /reg:64 choose a view: give one of them, once";
        return false;
      }
      given->emplace("/REG", std::nullopt);
      continue;
    }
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

// /?, -?, /h and -h, in any case.
bool IsHelp(std::string_view arg) {
  std::string name = OptionName(arg);
  return name == "/?" || name == "/H";
}

RegParseResult Help(std::optional<RegVerb> verb) {
  RegCommand command;
  command.verb = RegVerb::kHelp;
  command.helpVerb = verb;
  return {command, {}};
}

RegParseResult HelpNotAlone(const std::string& what) {
  return Fail("Help ('" + what +
              "') takes nothing else: 'zorvamx-reg /?' or 'zorvamx-reg COMMAND /?'");
}

const VerbTable& TableOf(RegVerb verb) {
  const std::vector<VerbTable>& verbs = Verbs();
  return *std::find_if(verbs.begin(), verbs.end(),
                       [verb](const VerbTable& entry) { return entry.verb == verb; });
}

std::string SynopsisLines(const VerbTable& verb) {
  std::string name = Lower(verb.name);
  name.resize(std::max<size_t>(name.size(), 7), ' ');
  std::string lines;
  const std::string lead = "  zorvamx-reg " + name + " ";
  for (const char* synopsis : verb.synopses) lines += Wrapped(lead, synopsis, lead.size());
  return lines;
}

}  // namespace

RegParseResult ParseRegCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("Missing command (" + VerbList() + "); try /?");
  std::string verbText = Upper(args[0]);
  if (IsHelp(args[0])) return args.size() == 1 ? Help(std::nullopt) : HelpNotAlone(args[0]);
  if (verbText == "--HELP" || verbText == "HELP") return Help(std::nullopt);
  if (verbText == "--VERSION") {
    RegCommand command;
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
    return Fail("Unknown command '" + args[0] + "' (expected " + VerbList() + ")");
  }
  if (args.size() >= 2 && IsHelp(args[1])) {
    return args.size() == 2 ? Help(verb->verb) : HelpNotAlone(args[1]);
  }
  for (const std::string& arg : args) {
    if (arg == "/?" || arg == "-?") return HelpNotAlone(arg);
  }
  RegCommand command;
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
  std::string usage = "zorvamx-reg: the registry stand-in, used like the Windows reg command.\n\n";
  for (const VerbTable& verb : Verbs()) usage += SynopsisLines(verb);
  usage +=
      "  zorvamx-reg COMMAND /?\n"
      "  zorvamx-reg --version\n"
      "\n"
      "  KEY     HKLM\\path or HKEY_LOCAL_MACHINE\\path (quote it in the shell)\n"
      "  /?      what a command does and its options; /?, -?, /h and -h in any case\n"
      "\n"
      "Not available: save, restore, load, unload and flags work on hive files,\n"
      "which the registry stand-in does not have; remote keys (\\\\COMPUTER\\KEY)\n"
      "and roots other than HKLM neither.\n"
      "\n"
      "Exit codes: 0 done, 1 failed (a wrong command line too); compare 0\n"
      "identical, 2 different, 1 failed.\n"
      "Names and data are printed with control characters as \\xNN escapes.\n"
      "The root is the folder in $ZORVAMX_REGISTRY_ROOT, or the library's default.\n";
  return usage + kDifferences;
}

std::string RegUsage(RegVerb verb) {
  const VerbTable& table = TableOf(verb);
  std::string usage = SynopsisLines(table) + "\n" + Wrapped("", table.summary, 0) + "\n";
  for (Operand operand : table.operands) {
    if (operand == Operand::kKey) {
      usage += HelpLines(table.operands.size() > 1 && table.operands[1] == Operand::kSecondKey
                             ? "KEY1, KEY2  HKLM\\path or HKEY_LOCAL_MACHINE\\path (quote them)"
                             : "KEY  HKLM\\path or HKEY_LOCAL_MACHINE\\path (quote it)");
    }
    if (operand == Operand::kFile) usage += HelpLines("FILE  a path, or - for the standard stream");
  }
  for (const OptionEntry& option : table.options) usage += HelpLines(option.help);
  return usage + HelpLines(kViewHelp) + "\n" + kDifferences;
}

}  // namespace zorvamx::tools
