#pragma once
// The stand-in word processor of the suite (tests/fixtures/standin): where it is built, what it is
// told to do and what it recorded. Its files in "C:\standin" are shared by every test of a prefix
// (tests that use them take the product key lock), so a StandIn keeps what was there before and
// puts it back when it goes.
#include <string>
#include <vector>

namespace talvex::test {

class StandIn {
 public:
  // Starts from an empty record and the instruction "signal=none".
  StandIn();
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // ...\tests\standin\winword.exe, found from this test program in ...\tests\bin.
  static std::string Path();
  // "finish", "cancel" or "none"; an upload URL makes it send its document there first.
  void Instruct(const std::string& signal, const std::string& upload_url = std::string());
  // Each start's command line, then its calls, then "show <n>", then "done".
  std::vector<std::string> Record() const;
  // How many starts have finished.
  size_t Finished() const;
  // The show command of each finished start, in order (-1: none given).
  std::vector<int> ShowCommands() const;

 private:
  struct SavedFile {
    std::string path;
    bool existed = false;
    std::string bytes;
  };
  static SavedFile Save(const std::string& path);
  static void Restore(const SavedFile& file);

  SavedFile script_;
  SavedFile calls_;
};

}  // namespace talvex::test
