// Drive, folder and file lists over a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/forms/forms.h"

namespace lmx::forms {
namespace {

namespace fs = std::filesystem;

class FileForm : public Form {
 public:
  explicit FileForm(Application& app) : Form(app, "FileIO", "既存データを開く", {0, 0, 10935, 3915}) {
    File1.set_pattern("*.lmx;*.lx6");
    Dir1.on_change = [this] { File1.set_path(Dir1.path()); };
  }
  DriveListBox Drive1{*this, "Drive1", {3480, 120, 3255, 300}};
  DirListBox Dir1{*this, "Dir1", {3480, 480, 3255, 1770}};
  FileListBox File1{*this, "File1", {6840, 120, 3855, 2250}};
};

TEST(FileLists, FolderAndFileListsFollowEachOther) {
  fs::path root = fs::temp_directory_path() / ("lmx_forms_lists_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "図面");
  fs::create_directories(root / "b");
  for (const char* n : {"plan.lx6", "OLD.LMX", "note.txt", ".hidden.lx6", "A.lx6"}) std::ofstream(root / n) << "x";

  ManualClock clock;
  Application app("LUMAREX6", &clock);
  FileForm f(app);
  int file_path_changes = 0;
  f.File1.on_path_change = [&] { ++file_path_changes; };

  ASSERT_TRUE(f.Dir1.set_path(root.string() + "/"));
  EXPECT_EQ(f.Dir1.path(), root.string());
  EXPECT_EQ(f.File1.path(), root.string());
  EXPECT_EQ(f.File1.items(), (std::vector<std::string>{"A.lx6", "OLD.LMX", "plan.lx6"}));
  EXPECT_EQ(file_path_changes, 1);

  // The folder list shows the chain down to the folder, then its subfolders.
  const auto& e = f.Dir1.entries();
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e.front().path, "/");
  EXPECT_TRUE(e[e.size() - 3].current);
  EXPECT_EQ(e[e.size() - 2].name, "b");
  EXPECT_EQ(e.back().name, "図面");
  EXPECT_TRUE(f.Dir1.user_open(static_cast<int>(e.size()) - 1));
  EXPECT_TRUE(f.File1.items().empty());

  // A folder that does not exist is refused and nothing changes.
  EXPECT_FALSE(f.Dir1.set_path((root / "none").string()));
  EXPECT_EQ(f.Dir1.path(), (root / "図面").string());

  // Choosing a file runs the click; the name is the selected item.
  f.File1.set_path(root.string());
  int clicks = 0;
  f.File1.on_click = [&] { ++clicks; };
  ASSERT_TRUE(f.File1.set_list_index(2));
  EXPECT_EQ(f.File1.file_name(), "plan.lx6");
  EXPECT_EQ(clicks, 1);

  // Drives: the roots a path begins with.
  int drive_changes = 0;
  f.Drive1.on_change = [&] { ++drive_changes; };
  EXPECT_TRUE(f.Drive1.set_drive("/ho"));
  EXPECT_FALSE(f.Drive1.set_drive("c:\\"));
  EXPECT_EQ(f.Drive1.drive(), "/");
  f.Drive1.set_drives({"/", root.string()});
  EXPECT_TRUE(f.Drive1.set_drive((root / "b").string()));
  EXPECT_EQ(f.Drive1.drive(), root.string());
  EXPECT_EQ(drive_changes, 1);

  fs::remove_all(root);
}

}  // namespace
}  // namespace lmx::forms
