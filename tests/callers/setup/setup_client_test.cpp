// The template setup as a set-up page drives it: "Talvex.QuorSetupCtrl" created by ProgID from
// the registered DLL and SetupQuorClient called late-bound by name, over a table of starting
// states in the prefix's system folder and HKCU. Every case runs with several SetupList
// arguments, which must make no difference.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "talvex.h"
#include "tests/fixtures/setup/setup_world.h"
#include "tests/support/com_scope.h"
#include "tests/support/files.h"
#include "tests/support/log_file.h"
#include "tests/support/test_env.h"
#include "win/automation.h"
#include "win/com_ptr.h"

namespace {

using talvex::test::ComScope;
using talvex::test::CurrentVersion;
using talvex::test::IsSpreadsheetVariant;
using talvex::test::ReadText;
using talvex::test::SetupWorld;
using talvex::test::ShortPath;
using talvex::test::WriteText;
using talvex::win::com_ptr;

// Stands for a template the user has edited. It differs from a source's text, so a check can tell
// a target that was left alone from one that was copied over.
const char kUserCopy[] = "changed by the user";
const char kOldVersion[] = "1, 0, 5, 1";
// A recorded version that must differ from CurrentVersion(), otherwise the cases built on it would
// no longer force a copy.
const char kRegOpenFailed[] = "QuorSetupCtrl::IsNeedSetup.RegOpenKeyEx(Software\\Brastel\\Corvina) failed Result=0x2";
const char kRegQueryFailed[] = "QuorSetupCtrl::IsNeedSetup.RegQueryValueEx(Templates) failed Result=0x2";
// The catch texts stop at "0x" because WithCode() lets an error code follow. The two RegOpen and
// RegQuery texts above carry their code and are compared whole.
const char kNeedCatch[] = "QuorSetupCtrl::IsNeedSetup.catch LastError=0x";
const char kCopyCatch[] = "QuorSetupCtrl::CopyTemplates.catch LastError=0x";
const char kShortPathFailed[] = "QuorSetupCtrl::GetTemplatesPath.GetShortPathName LastError=0x";
const char kNoTemplatesPath[] = "QuorSetupCtrl::GetTemplatesPath failed";

// A log line: the exact text, or the text followed by an error code in upper-case hexadecimal.
struct LogLine {
  std::string text;
  bool code_follows;
};
LogLine Exact(const std::string& text) { return {text, false}; }
LogLine WithCode(const std::string& text) { return {text, true}; }

// With code_follows false the whole message must be equal, so extra text at the end fails the
// match. With it true, whatever follows the text must pass as an error code.
bool Matches(const LogLine& expected, const std::string& message) {
  return expected.code_follows ? talvex::test::IsTextWithCode(message, expected.text) : message == expected.text;
}

// This setup's messages, whatever else may share the log.
std::vector<std::string> SetupMessages() {
  std::vector<std::string> messages;
  for (const std::string& message : talvex::test::LogMessages()) {
    // rfind with position 0 is a starts-with test. An empty message is dropped without a bounds
    // problem, because message[0] of an empty std::string is the null character.
    if (message.rfind("QuorSetupCtrl::", 0) == 0 || message.rfind("Copy ", 0) == 0 || message[0] == '<')
      messages.push_back(message);
  }
  return messages;
}

// One case's world: the common template folder and a second one, the list entries built on them.
struct Scene {
  // Must stay the first member: folder and other are made through world, and members are
  // initialised in the order they are declared.
  SetupWorld world;
  std::string folder = world.MakeFolder("Talvex Templates");
  std::string other = world.MakeFolder("Talvex Other Templates");

  static std::string TargetName(int n) { return "Quor Template " + std::to_string(n) + ".dot"; }
  static std::string Entry(int n) { return EntryOf(SetupWorld::SourceName(n), TargetName(n)); }
  // Both names go into the XML unescaped, so a name holding & or < would make the list malformed
  // instead of testing that name.
  static std::string EntryOf(const std::string& source, const std::string& target) {
    // White space around the name is the parser's to remove.
    return "<template sourcefile=\"" + source + "\">\n    " + target + "  \n  </template>\n";
  }
  // Well-formed XML that lacks the sourcefile attribute, so the list still parses and the failure
  // comes only when this entry is reached.
  static std::string EntryWithoutSource(int n) { return "<template>" + TargetName(n) + "</template>\n"; }

  // The long form of the path, used to write and read the files. Log texts need ShortTarget()
  // instead, because the library prints the short form.
  std::string Target(int n) const { return folder + "\\" + TargetName(n); }
  // Targets as the library names them: inside the short form of the folder.
  std::string ShortTarget(const std::string& name) const { return ShortPath(folder) + "\\" + name; }
  // The folder and the name are joined with no separator between them, so system_folder() has to
  // end in one.
  std::string CopyFailed(const std::string& source_name, const std::string& target) const {
    return "Copy " + world.system_folder() + source_name + " to " + target + " Failed";
  }

  // Stores the path under the given Office version number. A case may call this for several
  // versions to show which of them wins.
  void UseFolder(int major, const std::string& path) { world.SetOffice(major, "UserTemplates", path); }
  void UseFolder(int major) { UseFolder(major, folder); }
  void List(const std::string& entries) { world.WriteList("<?xml version=\"1.0\"?>\n<list>\n" + entries + "</list>\n"); }
  // Sources 1..n and the list naming them.
  void StandardList(int n) {
    // The sources are written along with the list, so a case that wants one missing removes it
    // afterwards, and a case that wants another list calls List() again and keeps these sources.
    std::string entries;
    for (int i = 1; i <= n; ++i) {
      world.WriteSource(i);
      entries += Entry(i);
    }
    List(entries);
  }
  // Puts edited files in place before the call. A target that still holds this text afterwards was
  // not copied.
  void UserCopies(std::initializer_list<int> targets) {
    for (int n : targets) WriteText(Target(n), kUserCopy);
  }
};

// What one target file must hold after the call: no readable file, the text of the source with the
// same number, or the user's edited text.
enum class Holds { kNothing, kSource, kUserCopy };
// kAsArranged: the current version left as the case stored it, with REG_EXPAND_SZ; a write by the
// library would have made it REG_SZ (Wine keeps a key untouched when the same bytes are written).
enum class Recorded { kAbsent, kCurrent, kOld, kAsArranged };

// One row of the table. The function members are plain pointers, so the lambdas in the rows cannot
// capture anything and work only through the Scene passed to them. The arrange step runs before
// the call; log and check run after it, on the same Scene.
struct SetupCase {
  const char* name;
  void (*arrange)(Scene&);
  HRESULT result;
  std::vector<LogLine> (*log)(const Scene&);
  // Entry 0 is target 1. Targets beyond the end of the vector are not looked at, so an empty
  // vector checks none, and such a row relies on its log, its record or its own check.
  std::vector<Holds> targets;  // what Scene::Target(1..) hold afterwards
  Recorded recorded;
  void (*check)(const Scene&);  // anything else the case shows
};

const Holds kSrc = Holds::kSource;
const Holds kNone = Holds::kNothing;
const Holds kUser = Holds::kUserCopy;

std::vector<LogLine> NoLines(const Scene&) { return {}; }
// The log of a plain first call: the product key does not exist yet, which is logged and taken as
// a need for setup, not as a failure.
std::vector<LogLine> FirstCallLine(const Scene&) { return {Exact(kRegOpenFailed)}; }
void NoCheck(const Scene&) {}
// Looks only for the standard target names 1 to 5, the highest number a row lists. Any other file
// in the folder goes unnoticed.
void FolderEmpty(const std::string& folder) {
  for (int n = 1; n <= 5; ++n) EXPECT_FALSE(talvex::test::FileExists(folder + "\\" + Scene::TargetName(n))) << folder;
}
void OtherFolderEmpty(const Scene& s) { FolderEmpty(s.other); }

// The result is exactly length characters, extension included: LongName(10) gives six x and
// ".dot". The length must be at least 4, since the unsigned subtraction would wrap below that.
std::string LongName(size_t length) { return std::string(length - 4, 'x') + ".dot"; }

// Expected log lines stand in the order the library works: finding the template folder, then
// deciding whether setup is needed, then copying. The version is recorded only when every entry
// was copied, so a row with a failed copy expects the record as it was before, even where the
// result is S_OK.
const SetupCase kCases[] = {
    {"FirstCallWithoutProductKey", [](Scene& s) { s.UseFolder(9); s.StandardList(3); },
     S_OK, FirstCallLine, {kSrc, kSrc, kSrc}, Recorded::kCurrent, NoCheck},
    {"ProductKeyWithoutTemplates",
     [](Scene& s) { s.UseFolder(9); s.StandardList(3); s.world.CreateProductKeyWithoutVersion(); },
     S_OK, [](const Scene&) { return std::vector<LogLine>{Exact(kRegQueryFailed)}; }, {kSrc, kSrc, kSrc},
     Recorded::kCurrent, NoCheck},
    // ERROR_MORE_DATA (234): a code of two hexadecimal digits that reads differently in decimal.
    {"RecordedVersionTooLongToRead",
     [](Scene& s) { s.UseFolder(9); s.StandardList(3); s.world.SetRecordedVersion(std::string(200, '1')); },
     S_OK,
     [](const Scene&) {
       // A version that cannot be read counts as one that differs: all templates are copied and
       // the overlong value is replaced by the current version.
       return std::vector<LogLine>{Exact("QuorSetupCtrl::IsNeedSetup.RegQueryValueEx(Templates) failed Result=0xEA")};
     },
     {kSrc, kSrc, kSrc}, Recorded::kCurrent, NoCheck},
    {"EqualVersionAllTargetsPresent",
     [](Scene& s) {
       // Version equal and all three targets present means nothing to do: the edited files stay,
       // and REG_EXPAND_SZ stays as proof that the record was not written again.
       s.UseFolder(9); s.StandardList(3); s.world.SetRecordedVersion(CurrentVersion(), REG_EXPAND_SZ);
       s.UserCopies({1, 2, 3});
     },
     S_OK, NoLines, {kUser, kUser, kUser}, Recorded::kAsArranged, NoCheck},
    {"EqualVersionOneTargetDeleted",
     [](Scene& s) {
       // Only target 2 is missing, yet all three are copied again and the user's changes in 1 and
       // 3 are lost. The record changes from REG_EXPAND_SZ to REG_SZ, which shows it was
       // rewritten.
       s.UseFolder(9); s.StandardList(3); s.world.SetRecordedVersion(CurrentVersion(), REG_EXPAND_SZ);
       s.UserCopies({1, 3});
     },
     S_OK, NoLines, {kSrc, kSrc, kSrc}, Recorded::kCurrent, NoCheck},
    {"DifferentVersion",
     [](Scene& s) { s.UseFolder(9); s.StandardList(3); s.world.SetRecordedVersion(kOldVersion); s.UserCopies({1, 2, 3}); },
     S_OK, NoLines, {kSrc, kSrc, kSrc}, Recorded::kCurrent, NoCheck},
    {"MissingSourceFirstCall",
     [](Scene& s) { s.UseFolder(9); s.StandardList(3); talvex::test::RemoveFile(s.world.SourcePath(2)); },
     S_OK,
     [](const Scene& s) {
       // A failed copy is logged and passed over: entry 3 is still copied and the result is S_OK,
       // but no version is recorded, so the next call would find setup still needed.
       return std::vector<LogLine>{Exact(kRegOpenFailed),
                                   Exact(s.CopyFailed(SetupWorld::SourceName(2), s.ShortTarget(Scene::TargetName(2))))};
     },
     {kSrc, kNone, kSrc}, Recorded::kAbsent, NoCheck},
    {"MissingSourceKeepsRecordedVersion",
     [](Scene& s) {
       s.UseFolder(9); s.StandardList(3); s.world.SetRecordedVersion(kOldVersion);
       talvex::test::RemoveFile(s.world.SourcePath(2));
     },
     S_OK,
     [](const Scene& s) {
       // There is no registry line here, because the old version was read without error and simply
       // differs.
       return std::vector<LogLine>{Exact(s.CopyFailed(SetupWorld::SourceName(2), s.ShortTarget(Scene::TargetName(2))))};
     },
     {kSrc, kNone, kSrc}, Recorded::kOld, NoCheck},
    {"EntryWithoutSourcefileThirdOfFive",
     [](Scene& s) {
       // Unlike a failed copy, an entry without its attribute ends the whole run: 1 and 2 are
       // already copied, while 4 and 5 are never reached although their sources exist.
       s.UseFolder(9); s.world.SetRecordedVersion(kOldVersion);
       for (int n = 1; n <= 5; ++n) s.world.WriteSource(n);
       s.List(Scene::Entry(1) + Scene::Entry(2) + Scene::EntryWithoutSource(3) + Scene::Entry(4) + Scene::Entry(5));
     },
     E_UNEXPECTED, [](const Scene&) { return std::vector<LogLine>{WithCode(kCopyCatch)}; },
     {kSrc, kSrc, kNone, kNone, kNone}, Recorded::kOld, NoCheck},
    {"CommentBetweenEntriesEqualVersion",
     [](Scene& s) {
       // The comment node stops the presence test first, which is logged and taken as a need for
       // setup. The copy then handles entry 1, stops at the same comment, and leaves the user's
       // copy of target 2 alone.
       s.UseFolder(9); s.world.SetRecordedVersion(CurrentVersion(), REG_EXPAND_SZ); s.world.WriteSource(1); s.world.WriteSource(2);
       s.List(Scene::Entry(1) + "<!-- a comment -->\n" + Scene::Entry(2));
       s.UserCopies({1, 2});
     },
     E_UNEXPECTED, [](const Scene&) { return std::vector<LogLine>{WithCode(kNeedCatch), WithCode(kCopyCatch)}; },
     {kSrc, kUser}, Recorded::kAsArranged, NoCheck},
    // The presence test looks at every entry: a missing first target does not end it before the comment.
    {"CommentAfterAMissingTargetEqualVersion",
     [](Scene& s) {
       // Target 1 is missing, which alone would settle that setup is needed. The kNeedCatch line
       // is the evidence that the test went on to the comment.
       s.UseFolder(9); s.world.SetRecordedVersion(CurrentVersion(), REG_EXPAND_SZ);
       s.world.WriteSource(1); s.world.WriteSource(2);
       s.List(Scene::Entry(1) + "<!-- a comment -->\n" + Scene::Entry(2));
     },
     E_UNEXPECTED, [](const Scene&) { return std::vector<LogLine>{WithCode(kNeedCatch), WithCode(kCopyCatch)}; },
     {kSrc, kNone}, Recorded::kAsArranged, NoCheck},
    {"CommentBetweenEntriesFirstCall",
     [](Scene& s) {
       // With no product key the list is not examined for missing targets, so only the copy step
       // trips over the comment and kNeedCatch does not appear.
       s.UseFolder(9); s.world.WriteSource(1); s.world.WriteSource(2);
       s.List(Scene::Entry(1) + "<!-- a comment -->\n" + Scene::Entry(2));
     },
     E_UNEXPECTED, [](const Scene&) { return std::vector<LogLine>{Exact(kRegOpenFailed), WithCode(kCopyCatch)}; },
     {kSrc, kNone}, Recorded::kAbsent, NoCheck},
    {"NoSetupList",
     [](Scene& s) { s.UseFolder(9); s.world.WriteSource(1); },
     E_UNEXPECTED, [](const Scene&) { return std::vector<LogLine>{Exact(kRegOpenFailed), WithCode(kCopyCatch)}; },
     {kNone}, Recorded::kAbsent, NoCheck},
    {"NoSetupListEqualVersion",
     [](Scene& s) { s.UseFolder(9); s.world.WriteSource(1); s.world.SetRecordedVersion(CurrentVersion(), REG_EXPAND_SZ); },
     E_UNEXPECTED, [](const Scene&) { return std::vector<LogLine>{WithCode(kNeedCatch), WithCode(kCopyCatch)}; },
     {kNone}, Recorded::kAsArranged, NoCheck},
    {"MalformedSetupList",
     [](Scene& s) {
       s.UseFolder(9); s.world.WriteSource(1);
       // Entry 1 is complete and its source exists, yet it is not copied: the list has to parse as
       // a whole before the first copy is made.
       s.world.WriteList("<list>\n" + Scene::Entry(1) + "<template sourcefile=\"x.dot\">unclosed\n");
     },
     E_UNEXPECTED, [](const Scene&) { return std::vector<LogLine>{Exact(kRegOpenFailed), WithCode(kCopyCatch)}; },
     {kNone}, Recorded::kAbsent, NoCheck},
    {"RootWithoutChildrenEqualVersion",
     [](Scene& s) { s.UseFolder(9); s.world.WriteList("<list/>"); s.world.SetRecordedVersion(CurrentVersion(), REG_EXPAND_SZ); },
     S_OK, NoLines, {}, Recorded::kAsArranged, NoCheck},
    {"RootWithoutChildrenFirstCall",
     [](Scene& s) { s.UseFolder(9); s.world.WriteList("<list/>"); },
     S_OK, FirstCallLine, {}, Recorded::kCurrent, NoCheck},
    {"Versions9And11BothSet",
     [](Scene& s) { s.UseFolder(9); s.UseFolder(11, s.other); s.StandardList(3); },
     S_OK, FirstCallLine, {kSrc, kSrc, kSrc}, Recorded::kCurrent, OtherFolderEmpty},
    {"Version10MissingFolder11Existing",
     [](Scene& s) {
       s.world.CreateOfficeKey(9);  // neither value: passed over silently
       // A stored path whose folder does not exist is logged and the search moves on to version
       // 11. That line comes before the registry line because the folder is looked up before the
       // recorded version.
       s.UseFolder(10, s.other + "\\gone");
       s.UseFolder(11);
       s.StandardList(3);
     },
     S_OK, [](const Scene&) { return std::vector<LogLine>{WithCode(kShortPathFailed), Exact(kRegOpenFailed)}; },
     {kSrc, kSrc, kSrc}, Recorded::kCurrent, NoCheck},
    {"UserTemplatesUsedAsStored",
     [](Scene& s) {
       s.world.SetOffice(9, "UserTemplates", "%TEMP%", REG_EXPAND_SZ);  // not expanded: no such folder
       s.UseFolder(10);
       s.StandardList(3);
     },
     S_OK, [](const Scene&) { return std::vector<LogLine>{WithCode(kShortPathFailed), Exact(kRegOpenFailed)}; },
     {kSrc, kSrc, kSrc}, Recorded::kCurrent, NoCheck},
    {"TemplatesWithoutUserTemplatesFolderMissing",
     [](Scene& s) { s.world.SetOffice(9, "Templates", ""); s.UseFolder(10); s.StandardList(2); },
     S_OK,
     [](const Scene& s) {
       // This folder is expected in the form AppDataTemplates() returns, not shortened as a
       // UserTemplates folder is. It does not exist here, so each copy fails; the search does not
       // fall through to version 10, and no kShortPathFailed line appears.
       const std::string folder = SetupWorld::AppDataTemplates();
       return std::vector<LogLine>{
           Exact(kRegOpenFailed),
           Exact(s.CopyFailed(SetupWorld::SourceName(1), folder + "\\" + Scene::TargetName(1))),
           Exact(s.CopyFailed(SetupWorld::SourceName(2), folder + "\\" + Scene::TargetName(2)))};
     },
     {kNone, kNone}, Recorded::kAbsent, NoCheck},
    {"TemplatesWithoutUserTemplatesFolderPresent",
     [](Scene& s) {
       // CreateDirectoryA makes one level only, so the parent, cut off at the last backslash, is
       // created before the folder itself.
       const std::string folder = SetupWorld::AppDataTemplates();
       ::CreateDirectoryA(folder.substr(0, folder.rfind('\\')).c_str(), nullptr);
       ::CreateDirectoryA(folder.c_str(), nullptr);
       s.world.SetOffice(9, "Templates", "");
       s.UseFolder(10);
       s.StandardList(2);
     },
     S_OK, FirstCallLine, {kNone, kNone}, Recorded::kCurrent,
     [](const Scene&) {
       // The copies must be in the application data folder. The row's two kNone entries show that
       // the folder set for version 10 received nothing.
       for (int n = 1; n <= 2; ++n) {
         std::string text;
         EXPECT_TRUE(ReadText(SetupWorld::AppDataTemplates() + "\\" + Scene::TargetName(n), text) &&
                     text == SetupWorld::SourceText(n))
             << n;
       }
     }},
    {"NoOfficeSettings",
     [](Scene& s) { s.UseFolder(14); s.StandardList(2); },  // a later version is never consulted
     E_UNEXPECTED,
     [](const Scene&) {
       // Without a template folder the call ends before the version is looked at, hence no
       // registry line and no product key. The spreadsheet variant returns the same error but logs
       // nothing.
       return IsSpreadsheetVariant() ? std::vector<LogLine>{} : std::vector<LogLine>{Exact(kNoTemplatesPath)};
     },
     {kNone, kNone}, Recorded::kAbsent, [](const Scene& s) { EXPECT_FALSE(s.world.ProductKeyExists()); }},
    {"TargetPathTooLong",
     [](Scene& s) {
       s.UseFolder(9); s.StandardList(3);
       // Makes the full path 260 characters. With a short folder of 40 the name gets 219, and 40 +
       // 1 + 219 = 260, which leaves no room in MAX_PATH for the terminating null.
       const std::string name = LongName(MAX_PATH - ShortPath(s.folder).size() - 1);
       s.List(Scene::Entry(1) + Scene::EntryOf(SetupWorld::SourceName(2), name) + Scene::Entry(3));
     },
     S_OK,
     [](const Scene& s) {
       // Worked out again from the same folder, because this lambda cannot capture the name. The
       // formula has to match the one in the arrange step.
       const std::string name = LongName(MAX_PATH - ShortPath(s.folder).size() - 1);
       return std::vector<LogLine>{Exact(kRegOpenFailed), Exact(s.CopyFailed(SetupWorld::SourceName(2), s.ShortTarget(name)))};
     },
     {kSrc, kNone, kSrc}, Recorded::kAbsent, NoCheck},
    {"TargetPathTooLongCountsAsMissing",
     [](Scene& s) {
       // The version is equal and targets 1 and 3 exist, so only the overlong second path can
       // trigger the copy. It then fails, so 1 and 3 are replaced by their sources while the
       // record is left as arranged.
       s.UseFolder(9); s.StandardList(3); s.world.SetRecordedVersion(CurrentVersion(), REG_EXPAND_SZ); s.UserCopies({1, 3});
       const std::string name = LongName(MAX_PATH - ShortPath(s.folder).size() - 1);
       s.List(Scene::Entry(1) + Scene::EntryOf(SetupWorld::SourceName(2), name) + Scene::Entry(3));
     },
     S_OK,
     [](const Scene& s) {
       const std::string name = LongName(MAX_PATH - ShortPath(s.folder).size() - 1);
       return std::vector<LogLine>{Exact(s.CopyFailed(SetupWorld::SourceName(2), s.ShortTarget(name)))};
     },
     {kSrc, kNone, kSrc}, Recorded::kAsArranged, NoCheck},
    {"TargetPathJustFits",
     [](Scene& s) {
       s.UseFolder(9); s.StandardList(1);
       // One character less than the overlong case: with a short folder of 40 the name gets 218,
       // the path is 259 characters, and the terminating null brings it to exactly MAX_PATH.
       s.List(Scene::EntryOf(SetupWorld::SourceName(1), LongName(MAX_PATH - ShortPath(s.folder).size() - 2)));
     },
     S_OK, FirstCallLine, {}, Recorded::kCurrent,
     [](const Scene& s) {
       std::string text;
       // The long name is outside the numbered targets, so the row checks it here, through the
       // same short path that the limit was worked out for.
       EXPECT_TRUE(ReadText(s.ShortTarget(LongName(MAX_PATH - ShortPath(s.folder).size() - 2)), text) &&
                   text == SetupWorld::SourceText(1));
     }},
    {"SourcePathTooLong",
     [](Scene& s) {
       s.UseFolder(9); s.StandardList(3);
       // No separator is subtracted, because system_folder() already ends in one. With a system
       // folder of 20 characters the name gets 240 and the path reaches 260, one too many with its
       // terminating null.
       const std::string name = LongName(MAX_PATH - s.world.system_folder().size());
       s.List(Scene::Entry(1) + Scene::EntryOf(name, Scene::TargetName(2)) + Scene::Entry(3));
     },
     S_OK,
     [](const Scene& s) {
       const std::string name = LongName(MAX_PATH - s.world.system_folder().size());
       return std::vector<LogLine>{Exact(kRegOpenFailed), Exact(s.CopyFailed(name, s.ShortTarget(Scene::TargetName(2))))};
     },
     {kSrc, kNone, kSrc}, Recorded::kAbsent, NoCheck},
};

// SetupList arguments: each case must behave the same under every one.
struct Argument {
  const char* name;
  // Null and empty are separate rows because a BSTR parameter may arrive either way, and both must
  // give the same outcome.
  const wchar_t* text;  // null: a null BSTR
};
const Argument kArguments[] = {
    {"Null", nullptr},
    {"Empty", L""},
    {"ListPath", L"C:\\windows\\system32\\documentTemplate.xml"},
    {"OtherList", L"C:\\elsewhere\\other list.xml"},
};

// The method's own result, through IDispatch: a failing result comes back as an exception.
HRESULT CallByName(IDispatch* control, const wchar_t* argument) {
  talvex::win::ScopedVariant arg;
  arg.get()->vt = VT_BSTR;
  // For a null argument the variant still has type VT_BSTR and carries a null pointer, so the
  // method receives a null BSTR and not a missing argument.
  arg.get()->bstrVal = argument ? ::SysAllocString(argument) : nullptr;
  DISPID id = 0;
  // GetIDsOfNames takes non-const strings but only reads them, which is why the const_cast on a
  // literal is acceptable.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"SetupQuorClient")};
  HRESULT hr = control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // One positional argument and no named ones.
  DISPPARAMS params = {arg.get(), nullptr, 1, 0};
  EXCEPINFO exception = {};
  talvex::win::ScopedVariant result;
  hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(), &exception,
                       nullptr);
  if (hr == DISP_E_EXCEPTION) {
    // A server may postpone filling in the exception. The callback has to run before scode is
    // read, or the method's own error code could still be absent.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    hr = exception.scode;
  }
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  // The three exception strings belong to the caller and were freed on every path that reached
  // Invoke. They are null when no exception was raised, which SysFreeString accepts.
  return hr;
}

void ExpectTarget(const std::string& path, Holds holds, const std::string& source_text) {
  std::string text;
  // A file counts as present when it can be read. The text is compared whole, so a partly copied
  // template fails as well.
  const bool present = ReadText(path, text);
  switch (holds) {
    case Holds::kNothing: EXPECT_FALSE(present) << path; break;
    case Holds::kSource: EXPECT_TRUE(present && text == source_text) << path << ": " << text; break;
    case Holds::kUserCopy: EXPECT_TRUE(present && text == kUserCopy) << path << ": " << text; break;
  }
}

// GoogleTest finds these overloads through the argument's type and prints the row's name in place
// of the raw bytes of the structure.
void PrintTo(const SetupCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const Argument& a, std::ostream* out) { *out << a.name; }

class SetupClient : public ::testing::TestWithParam<std::tuple<SetupCase, Argument>> {
 protected:
  // A fixture member outlives the locals of the test body, so the control is released while this
  // scope still exists.
  ComScope com_;
};

TEST_P(SetupClient, Case) {
  const SetupCase& c = std::get<0>(GetParam());
  const Argument& argument = std::get<1>(GetParam());
  Scene scene;
  c.arrange(scene);
  // Cleared after the arrangement and before the control is created, so the log that is compared
  // holds only what creation and the call wrote.
  talvex::test::ClearLog();

  com_ptr<IDispatch> control;
  ASSERT_EQ(talvex::test::CreateByProgId(L"Talvex.QuorSetupCtrl", IID_IDispatch, control.put_void()), S_OK);
  EXPECT_EQ(CallByName(control.get(), argument.text), c.result);

  const std::vector<std::string> messages = SetupMessages();
  // Built only now, with the Scene still alive, since several rows put its short folder path into
  // their expected lines.
  const std::vector<LogLine> expected = c.log(scene);
  EXPECT_EQ(messages.size(), expected.size());
  // Bounded by both sizes: a wrong number of lines is reported above, and the lines both lists
  // have are still compared by position.
  for (size_t i = 0; i < messages.size() && i < expected.size(); ++i)
    EXPECT_TRUE(Matches(expected[i], messages[i])) << "line " << i << ": " << messages[i] << "\nexpected "
                                                   << expected[i].text;

  // Targets are numbered from 1 and the vector from 0, hence n - 1.
  for (size_t n = 1; n <= c.targets.size(); ++n)
    ExpectTarget(scene.Target(static_cast<int>(n)), c.targets[n - 1], SetupWorld::SourceText(static_cast<int>(n)));

  std::string recorded;
  DWORD type = REG_NONE;
  const bool has_record = scene.world.RecordedVersion(recorded, type);
  switch (c.recorded) {
    case Recorded::kAbsent: EXPECT_FALSE(has_record) << recorded; break;
    // The value type is part of the check: REG_SZ marks a record written by the library, whereas
    // REG_EXPAND_SZ marks one stored by the case with the same text.
    case Recorded::kCurrent: EXPECT_TRUE(has_record && recorded == CurrentVersion() && type == REG_SZ) << recorded; break;
    case Recorded::kOld: EXPECT_TRUE(has_record && recorded == kOldVersion && type == REG_SZ) << recorded; break;
    case Recorded::kAsArranged:
      EXPECT_TRUE(has_record && recorded == CurrentVersion() && type == REG_EXPAND_SZ) << recorded << " " << type;
      break;
  }
  c.check(scene);
}

// Runs each row with each argument, and each combination gets a Scene of its own.
INSTANTIATE_TEST_SUITE_P(Table, SetupClient, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kArguments)),
                         [](const ::testing::TestParamInfo<SetupClient::ParamType>& info) {
                           // Gives names such as NoSetupList_Null. Row and argument names must
                           // therefore use only letters and digits, and each pair must be unique,
                           // or GoogleTest rejects the name.
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Names from the list that would leave their folder (the list is read in every user's session) are
// refused like a copy that failed: their "Copy ... Failed" line, the entries around them copied, the
// version not recorded. Plain names, names in subfolders and a leading separator keep working.
struct NameCase {
  const char* what;
  // Also the text expected in the log: CopyFailed() puts it after the system folder exactly as the
  // list gives it.
  std::string source;       // as the list gives it, relative to the system folder
  std::string target;       // as the list gives it (UTF-8), relative to the template folder
  std::string ansi_target;  // the target as the library names it
  bool copied;
  // Empty when the row names no place to inspect, in which case only the log, the neighbouring
  // entries and the record are checked.
  std::string lands;        // where a copy lands (or would have landed), relative to the template folder
};

std::vector<NameCase> NameCases() {
  const std::string source = SetupWorld::SourceName(2);
  const std::string target = Scene::TargetName(2);
  // A unique name, so a file found outside the folder can only come from this run and not from an
  // earlier one.
  const std::string escape = talvex::test::UniqueName("escaped") + ".dot";
  const std::string temp = talvex::test::TempDir();
  const auto refused = [](const char* what, const std::string& source, const std::string& target,
                          const std::string& lands = "") {
    // A refused name is logged as given, so the ANSI form equals the target. The look-alike row is
    // written out in full because its characters reach the log as question marks.
    return NameCase{what, source, target, target, false, lands};
  };
  // The last rows mark the limit of the refusal: a subfolder, one leading separator and two dots
  // within a name must still be copied, so a plain search for ".." would be too strict.
  return {
      refused("parent", source, "..\\" + escape, "..\\" + escape),
      refused("parent, forward slash", source, "../" + escape, "..\\" + escape),
      refused("parent of a subfolder", source, "Sub\\..\\..\\" + escape, "..\\" + escape),
      refused("parent with a trailing blank", source, ".. \\" + escape),
      refused("absolute path", source, temp + escape),
      refused("drive-relative path", source, "C:" + escape),
      refused("UNC path", source, "\\\\127.0.0.1\\c$\\" + escape),
      refused("device path", source, "\\\\?\\" + temp + escape),
      refused("alternate data stream", source, target + ":stream"),
      {"look-alike separators", source, "..\xEF\xBC\xBC..\xEF\xBC\xBC" + escape, "..?..?" + escape, false, ""},
      refused("source in the parent folder", "..\\system32\\" + source, target, target),
      refused("absolute source", "C:\\windows\\system32\\" + source, target, target),
      refused("source stream", source + "::$DATA", target, target),
      {"subfolder", source, "Sub Folder\\" + target, "Sub Folder\\" + target, true, "Sub Folder\\" + target},
      {"source subfolder", "talvex-setup-sub\\" + source, target, target, true, target},
      {"leading separator", source, "\\" + target, "\\" + target, true, target},
      {"dots inside a name", source, "Quor..Template.dot", "Quor..Template.dot", true, "Quor..Template.dot"},
  };
}

TEST(SetupClientNames, NamesThatLeaveTheirFolderAreRefusedLikeAFailedCopy) {
  ComScope com;
  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.what);
    Scene scene;
    scene.UseFolder(9);
    scene.StandardList(3);
    // Both subfolders are made for every row, because the rows that name them can only succeed if
    // the folders are already there.
    const std::string sub_source = scene.world.system_folder() + "talvex-setup-sub";
    ::CreateDirectoryA(sub_source.c_str(), nullptr);
    WriteText(sub_source + "\\" + SetupWorld::SourceName(2), SetupWorld::SourceText(2));
    ::CreateDirectoryA((scene.folder + "\\Sub Folder").c_str(), nullptr);
    // Replaces the list from StandardList(3) but uses its sources. The tested name stands in the
    // middle, so entry 3 shows that the run continued after a refusal.
    scene.List(Scene::Entry(1) + Scene::EntryOf(c.source, c.target) + Scene::Entry(3));
    talvex::test::ClearLog();

    com_ptr<IDispatch> control;
    ASSERT_EQ(talvex::test::CreateByProgId(L"Talvex.QuorSetupCtrl", IID_IDispatch, control.put_void()), S_OK);
    EXPECT_EQ(CallByName(control.get(), L""), S_OK);

    std::vector<std::string> expected = {kRegOpenFailed};
    const std::string short_folder = ShortPath(scene.folder);
    // A leading separator in the name is not doubled: "\a.dot" and "a.dot" both give the short
    // folder followed by "\a.dot".
    const std::string joined = short_folder + (c.ansi_target[0] == '\\' ? "" : "\\") + c.ansi_target;
    if (!c.copied) expected.push_back(scene.CopyFailed(c.source, joined));
    // Compared as whole lists, so a missing, additional or reordered line fails too.
    EXPECT_EQ(SetupMessages(), expected);

    ExpectTarget(scene.Target(1), Holds::kSource, SetupWorld::SourceText(1));
    ExpectTarget(scene.Target(3), Holds::kSource, SetupWorld::SourceText(3));
    if (!c.lands.empty()) {
      // GetFullPathNameA resolves the "..", so a row that would have climbed out is checked at the
      // real place in the parent folder.
      char landed[MAX_PATH] = {};
      ::GetFullPathNameA((scene.folder + "\\" + c.lands).c_str(), MAX_PATH, landed, nullptr);
      ExpectTarget(landed, c.copied ? Holds::kSource : Holds::kNothing, SetupWorld::SourceText(2));
      // The rows share one escaped name. A file that did get out is removed, so it cannot make the
      // following rows fail as well.
      if (!c.copied) talvex::test::RemoveFile(landed);
    }
    std::string recorded;
    DWORD type = REG_NONE;
    // A single refused entry is enough to keep the version from being recorded, even though the
    // other two were copied.
    EXPECT_EQ(scene.world.RecordedVersion(recorded, type), c.copied) << recorded;

    // RemoveDirectoryA removes only empty folders, so the file has to go first. For rows that
    // copied nothing here there is simply no file to remove.
    talvex::test::RemoveFile(scene.folder + "\\Sub Folder\\" + Scene::TargetName(2));
    ::RemoveDirectoryA((scene.folder + "\\Sub Folder").c_str());
    // This folder lies in the system folder, outside the template folders of the Scene, so the
    // test clears it away itself.
    talvex::test::RemoveFile(sub_source + "\\" + SetupWorld::SourceName(2));
    ::RemoveDirectoryA(sub_source.c_str());
  }
}

// The dual interface gives the method's result itself: S_OK or E_UNEXPECTED, nothing else.
TEST(SetupClientDual, ResultsAreExactlySokOrEUnexpected) {
  ComScope com;
  // One control serves both blocks below, so the second result also shows that a failed call
  // leaves nothing behind in the object.
  com_ptr<IQuorSetupCtrl> control;
  ASSERT_EQ(talvex::test::CreateByProgId(L"Talvex.QuorSetupCtrl", IID_IQuorSetupCtrl, control.put_void()), S_OK);
  {
    Scene scene;
    // Written as a number to pin the exact value a caller sees. A new Scene has no Office setting,
    // so the search for a template folder fails.
    EXPECT_EQ(control->SetupQuorClient(nullptr), static_cast<HRESULT>(0x8000FFFF)) << "no template folder";
  }
  {
    Scene scene;
    // Version 12 is still consulted, in contrast to 14 in the table. An empty list is enough for
    // success, because no copy can fail and the version is recorded.
    scene.UseFolder(12);
    scene.world.WriteList("<list/>");
    EXPECT_EQ(control->SetupQuorClient(nullptr), S_OK);
    std::string recorded;
    DWORD type = REG_NONE;
    EXPECT_TRUE(scene.world.RecordedVersion(recorded, type) && recorded == CurrentVersion()) << recorded;
  }
}

}  // namespace
