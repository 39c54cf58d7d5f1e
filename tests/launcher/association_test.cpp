// The .lx6 association in the key store: the procedures, the rule at start
// and the association dialog.
#include "launcher/association.h"

#include "platform/registry.h"
#include "tests/launcher/launcher_test_util.h"

namespace lmx::launcher::test {
namespace {

const std::string kRoot = "HKEY_CLASSES_ROOT\\";

class AssociationTest : public LauncherTest {
protected:
    Association assoc{registry_file};

    std::string value(const std::string& key) {
        auto reg = registry::Registry::open(registry_file);
        std::string v = "<none>";
        if (reg) reg->query_string(kRoot + key, "", v);
        return v;
    }
    bool has(const std::string& key) {
        auto reg = registry::Registry::open(registry_file);
        return reg && reg->key_exists(kRoot + key);
    }
    std::string app() const { return app_dir.string() + "/"; }
};

TEST_F(AssociationTest, WritesTheSixEntriesAndReadsTheCommandBack) {
    EXPECT_EQ(assoc.get_ext_command("lx6"), "");  // read creates the empty chain
    EXPECT_TRUE(has("lumarex_lx6\\shell\\open\\command"));
    EXPECT_FALSE(has(".lx6"));

    assoc.apply(1, app());
    const std::string p = app() + "lumarex6.exe";
    EXPECT_EQ(value(".lx6"), "lumarex_lx6");
    EXPECT_EQ(value("lumarex_lx6"), "LUMAREX6");
    EXPECT_EQ(value("lumarex_lx6\\DefaultIcon"), p + ",0");
    EXPECT_EQ(value("lumarex_lx6\\shell\\open\\command"), p + " %1");
    EXPECT_EQ(value("lumarex_lx6\\shell"), "<none>");
    EXPECT_TRUE(has("lumarex_lx6\\shell\\open"));
    EXPECT_EQ(assoc.get_ext_command("lx6"), p);  // " %1" cut off after "exe"

    std::string v;
    EXPECT_EQ(assoc.reg_get_root("", v), 1010);
    EXPECT_EQ(assoc.reg_set_root("", "x"), 1010);
    EXPECT_EQ(assoc.reg_del_root(""), 1010);
    EXPECT_EQ(assoc.reg_del_root("no\\such\\key"), registry::not_found);
    EXPECT_EQ(assoc.del_ext_assoc("zz"), registry::not_found);  // stops at the first missing key

    // A store that cannot be written: the command cannot be read, writing fails quietly.
    Association locked(app_dir / "UPDATE.INI" / "registry.reg");
    EXPECT_EQ(locked.get_ext_command("lx6"), "ERR");
    EXPECT_NE(locked.set_ext_assoc("lx6", p, "LUMAREX6"), 0);
    locked.apply(1, app());
}

TEST_F(AssociationTest, RuleRepairsRemovesOrLeavesAlone) {
    const std::string p = app() + "lumarex6.exe";
    struct Case {
        const char* what;
        std::string stored;  // "" none
        int flag;
        std::string command_after;  // "<none>" when removed
    } cases[] = {
        {"moved launcher", "/old/place/lumarex6.exe %1", 1, p + " %1"},
        {"case differs", app() + "LUMAREX6.EXE %1", 1, p + " %1"},
        {"ours, kept", p + " %1", 1, p + " %1"},
        {"another program, flag 0", "/other/prog.exe %1", 0, "/other/prog.exe %1"},
        {"ours, flag 0", p + " %1", 0, "<none>"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove(registry_file, ec);
        if (!c.stored.empty()) {
            ASSERT_EQ(assoc.set_ext_assoc("lx6", c.stored.substr(0, c.stored.size() - 3), "X"), 0);
        }
        assoc.apply(c.flag, app());
        EXPECT_EQ(value("lumarex_lx6\\shell\\open\\command"), c.command_after) << c.what;
        if (c.command_after == "<none>") {
            EXPECT_FALSE(has(".lx6")) << c.what;
            EXPECT_FALSE(has("lumarex_lx6")) << c.what;
        } else {
            EXPECT_EQ(value(".lx6"), "lumarex_lx6") << c.what;
        }
    }

    // Flag 0 without an association: only the empty key chain of the read stays.
    fs::remove(registry_file);
    assoc.apply(0, app());
    EXPECT_FALSE(has(".lx6"));
    EXPECT_TRUE(has("lumarex_lx6\\shell\\open\\command"));
    EXPECT_EQ(value("lumarex_lx6"), "<none>");
}

TEST_F(AssociationTest, StartUpAndDialogFollowTheFlag) {
    write_lines(app_dir / "LMX6.MNU", {" 0", " 0", " 0", " 0", " 0"});  // association off
    assoc.apply(1, app());
    Launcher& L = start();
    EXPECT_EQ(L.st.ext_assoc_on, 0);
    EXPECT_FALSE(has(".lx6"));  // ours was removed at start

    script().run_form("ExtConnect", [&](forms::Form&) {
        EXPECT_EQ(L.ext_connect.ChkExtConnect.value(), 0);
        L.ext_connect.ChkExtConnect.set_value(1);
        L.ext_connect.BtnKanren.click();
    });
    L.version.load();
    L.version.BtnExtConnect.click();
    EXPECT_FALSE(L.ext_connect.loaded());
    EXPECT_EQ(L.st.ext_assoc_on, 1);
    EXPECT_EQ(assoc.get_ext_command("lx6"), app() + "lumarex6.exe");

    // The flag reaches LMX6.MNU when the window saves it.
    L.menu.BtnCancel.click();
    EXPECT_EQ(read_lines(app_dir / "LMX6.MNU").at(3), " 1");
}

}  // namespace
}  // namespace lmx::launcher::test
