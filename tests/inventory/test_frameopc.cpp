// The frame OPC index beside the catalogue (built, reused while newer than the catalogue,
// rebuilt when older, earlier versions' indexes removed), the active finished-lens list from
// the settings or its file, and the consignment settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/dataobj.h"
#include "inventory/consignmentconfig.h"
#include "inventory/frameopc.h"
#include "tests/tables/apptablestest.h"

namespace fs = std::filesystem;

namespace {

class FrameOpcTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    folder = layer->temp.mkdir("catalogue");
    data.filesfolder = folder;
  }
  void write(const std::string& name, const std::string& text) {
    // Binary mode keeps the \r\n of the text as given on every platform. The temporary stream
    // closes at the end of the statement, so the file is complete before its time is changed or it
    // is read.
    std::ofstream(folder + name, std::ios::binary | std::ios::trunc) << text;
  }
  // A frame line of 19 columns, the OPC last.
  static std::string frame(const std::string& code, const std::string& opc) {
    std::string line = code;
    // Adds x1 to x17, which with the code in front and the OPC behind makes 19 columns.
    for (int i = 1; i < 18; ++i) line += ",x" + std::to_string(i);
    return line + "," + opc + "\r\n";
  }
  void age(const std::string& name, int seconds) {
    // Sets the write time explicitly, so that which file is newer does not depend on how fast the
    // test writes them.
    fs::last_write_time(folder + name,
                        fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  }
  std::string folder;
  tdataobj data;
};

TEST_F(FrameOpcTest, IndexBuiltReusedAndRebuilt) {
  const std::string header = frame("Frame", "OPC");
  write("Frames.4", header + frame("F1", "111") + frame("F2", "222") + frame("F3", "111"));
  write("frameopc.3", "old=1\r\n");
  write("frameopc.4", "111=2\r\n");  // older than the catalogue: rebuilt
  age("frameopc.4", 100);
  age("Frames.4", 50);
  tframeopc t;
  // OPC 111 belongs to F1 and F3, and the first of them is answered. The whole frame line comes
  // back, so only its code and comma are compared. The stale index would have led to F2.
  EXPECT_EQ(t.findframeforopc(data, "111").substr(0, 3), "F1,");
  EXPECT_TRUE(t.opcloaded);
  // Counts different OPCs, not frames: three frames share two.
  EXPECT_EQ(t.reslist.Count(), 2);
  EXPECT_EQ(t.findframeforopc(data, "222").substr(0, 3), "F2,");
  EXPECT_EQ(t.findframeforopc(data, "999"), "");
  EXPECT_FALSE(fs::exists(folder + "frameopc.3"));
  ASSERT_TRUE(fs::exists(folder + "frameopc.4"));
  // Lines that share an OPC are joined with a colon, so 111 gives 1:3.
  EXPECT_EQ(readfile(folder + "frameopc.4"), "111=1:3\r\n222=2\r\n");

  // A newer index is read as it stands.
  write("frameopc.4", "111=3\r\n");
  // New objects hold nothing from the first search, so the answers must come from the file. Its
  // 111=3 differs on purpose from what a rebuild would give: F3 shows that it was read, F1 would
  // show a rebuild.
  tframeopc again;
  tdataobj other;
  other.filesfolder = folder;
  EXPECT_EQ(again.findframeforopc(other, "111").substr(0, 3), "F3,");
  // 222 is in the catalogue but not in this index, and a miss does not fall back to the catalogue.
  EXPECT_EQ(again.findframeforopc(other, "222"), "");
}

TEST_F(FrameOpcTest, ActiveListFromFileThenSettings) {
  openapp();
  write("ActiveFinlens.txt", "abc\r\nxyz\r\n");
  StringList log;
  tactivefinlens a;
  a.sessionlog = [&](const std::string& s) { log.Add(s); };
  a.loadlist(folder);
  EXPECT_EQ(a.activefilename, folder + "ActiveFinlens.txt");
  EXPECT_TRUE(a.isActive("ABC"));
  EXPECT_FALSE(a.isActive("def"));
  // The list does not grow, but the request is still logged as an Add.
  a.update("abc", true);  // held already
  a.update("def", true);
  a.update("xyz", false);
  EXPECT_EQ(log.Text(),
            "Loaded Activefinlens count =2\r\nActivefinlens Add abc\r\nActivefinlens Add def\r\n"
            "Activefinlens Delete xyz\r\n");
  ASSERT_TRUE(a.savelist());
  // The key is the code in capitals, while the value keeps the case it was given in.
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(IDField, '=', Setting) ORDER BY IDField) FROM "
                "settings WHERE IDField LIKE 'ACTIVFIN%'"),
            "ACTIVFINABC=abc,ACTIVFINDEF=def");

  // The settings win over the file.
  tactivefinlens b;
  b.sessionlog = [&](const std::string& s) { log.Add(s); };
  fs::remove(folder + "ActiveFinlens.txt");
  // loadlist is not called on this object: the first question loads the list by itself.
  EXPECT_TRUE(b.isActive("DEF"));
  EXPECT_FALSE(b.isActive("xyz"));
  EXPECT_EQ(b.activefilename, "");

  // An empty list takes every code off.
  b.update("abc", false);
  b.update("def", false);
  ASSERT_TRUE(b.savelist());
  EXPECT_EQ(one("SELECT COUNT(*) FROM settings WHERE IDField LIKE 'ACTIVFIN%'"), "0");
}

TEST_F(FrameOpcTest, ConsignmentSettings) {
  openapp();
  tconsignmentconfig c;
  c.addconsignment("K1", "Kiosk one");
  c.addconsignment("k2", "Kiosk two");
  c.addcustomer("K1", "123;456");
  c.addcustomer("K2", "0123, 789");
  // The three customers use three separators. K3 has accounts but no name.
  c.addcustomer("K3", "1234|123");
  ASSERT_TRUE(c.savedata());
  EXPECT_FALSE(c.dataloaded);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(CONCAT(IDField, '=', Setting) ORDER BY IDField "
                "SEPARATOR ' ') FROM settings WHERE IDField LIKE '*CONSIGN%'"),
            "*CONSIGNC_K1=123;456 *CONSIGNC_K2=0123, 789 *CONSIGNC_K3=1234|123 "
            "*CONSIGN_K1=Kiosk one *CONSIGN_K2=Kiosk two");

  tconsignmentconfig r;
  r.finddata();
  EXPECT_TRUE(r.dataloaded);
  // Only named codes are listed, so K3 is absent here although its accounts are still matched
  // below.
  EXPECT_EQ(r.codematch.CommaText(), "K1,K2");
  struct accountcase {
    const char* account;
    const char* codes;
  };
  // Accounts match whole and as text: 123 finds neither 1234 nor 0123, and 12 finds nothing.
  for (const accountcase& a : {accountcase{"123", "K1:K3"}, accountcase{"0123", "K2"},
                               accountcase{"456", "K1"}, accountcase{"12", ""},
                               accountcase{"", ""}, accountcase{"789", "K2"}})
    EXPECT_EQ(r.hasconsignment(a.account), a.codes) << a.account;
  EXPECT_EQ(r.findconsignmentname(""), "Head Office");
  EXPECT_EQ(r.findconsignmentname("k2"), "Kiosk two");
  // An unknown code is answered as its own name.
  EXPECT_EQ(r.findconsignmentname("K9"), "K9");

  // Read once: later rows are not seen until clear.
  ASSERT_TRUE(getsettingsobj()->setid("*CONSIGN_K4", "Four"));
  r.finddata();
  EXPECT_EQ(r.findconsignmentname("K4"), "K4");
  r.clear();
  r.finddata();
  EXPECT_EQ(r.findconsignmentname("K4"), "Four");
}

}  // namespace
