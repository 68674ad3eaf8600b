// The OPC code table on the real server: both cursors, the exact lookup with its query as
// second try, the lens prefix and the code lists, with codes holding quotes and wildcards.
#include <gtest/gtest.h>

#include "tables/zyinvopc.h"
#include "tests/tables/apptablestest.h"

namespace {

class InvOpcTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    db = makedatabase();
    p = std::make_unique<tzyinvOPC>();
    ASSERT_TRUE(p->createinvopctable(*db));
    ASSERT_TRUE(p->openprimary(dbname)) << globaljarerror->errormess;
    for (const auto& [opc, key] : std::initializer_list<std::pair<const char*, const char*>>{
             {"ABC", "L-SV150-1"}, {"A1", "L-SV150-2"}, {"B2", "F-FR1"}, {"Q\"T", "L-SV1%"},
             {"P%", "L-SV1_X"}, {"P_", "L-SV1Y"}}) {
      p->cleardata();
      p->d.OPCcode = opc;
      p->d.OPCForm = key[0];
      p->d.InvheaderKey = key;
      p->d.OPCSource = "import";
      ASSERT_TRUE(p->adddata()) << opc;
    }
  }
  void TearDown() override {
    p.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  static StringList list(std::initializer_list<const char*> items) {
    StringList l;
    for (const char* s : items) l.Add(s);
    return l;
  }
  std::unique_ptr<tzyinvOPC> p;
};

TEST_F(InvOpcTest, CreatedWithItsKeyAndIndex) {
  EXPECT_EQ(columncount("inv_opc"), 4);
  const std::string l = layout("inv_opc");
  EXPECT_NE(l.find("OPC varchar(20);"), std::string::npos) << l;
  EXPECT_EQ(one("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=" +
                q(dbname) + " AND TABLE_NAME='inv_opc' AND INDEX_NAME='Index 2'"),
            "1");
  p->close();
  ASSERT_TRUE(p->createinvopctable(*db));
  ASSERT_TRUE(p->openprimary(dbname));
  EXPECT_EQ(layout("inv_opc"), l);
}

TEST_F(InvOpcTest, OpensReportTheOpenState) {
  tzyinvOPC missing;
  EXPECT_FALSE(missing.openprimary(dbname + "_none"));
  EXPECT_FALSE(missing.opensecondary(dbname + "_none"));
  tzyinvOPC second;
  EXPECT_TRUE(second.opensecondary(dbname));
  EXPECT_EQ(second.limitcount, -1);
  EXPECT_EQ(second.findOPCcode("f-fr1"), "B2");
  EXPECT_EQ(second.findOPCcode("L-NONE"), "");
}

TEST_F(InvOpcTest, LookupsByTrimmedKeyAndExactText) {
  EXPECT_EQ(p->findinvencodeforopc(" abc "), "L-SV150-1");
  EXPECT_EQ(p->readinvencode(" abc "), "");
  EXPECT_EQ(p->readinvencode("ABC"), "L-SV150-1");
  EXPECT_EQ(p->readinvencode("Q\"T"), "L-SV1%");
  EXPECT_EQ(p->findinvencodeforopc("NONE"), "");
  EXPECT_EQ(p->readinvencode("NONE"), "");
}

TEST_F(InvOpcTest, LensPrefixMatchesWildcardsLiterally) {
  ASSERT_TRUE(p->readopcforlens("SV150", "L"));
  EXPECT_EQ(p->numberofrecords(), 2);
  ASSERT_TRUE(p->readopcforlens("SV1%", ""));  // "-SV1%" begins no key
  EXPECT_EQ(p->numberofrecords(), 0);
  ASSERT_TRUE(p->readopcforlens("SV1_", "L"));
  EXPECT_EQ(p->numberofrecords(), 1);
  EXPECT_FALSE(p->readopcforlenscode("SV150", "65", "-1.00", "0"));
}

TEST_F(InvOpcTest, ListsQuotedAndEmpty) {
  struct Case {
    StringList codes;
    bool byopc;
    int rows;
  };
  const Case cases[] = {
      {list({"A1", "B2"}), true, 2},
      {list({"\"A1\"", "P%"}), true, 2},
      {list({"Q\"T", "P_", "X"}), true, 2},
      {list({"P"}), true, 0},
      {list({}), true, 0},
      {list({"L-SV1%", "F-FR1", "L-SV1_X"}), false, 3},
      {list({"L-SV1"}), false, 0},
      {list({}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes.Text());
    EXPECT_EQ(c.byopc ? p->readopcs(c.codes) : p->readopcfromlist(c.codes), c.rows);
  }
  EXPECT_EQ(p->readallopcrecords(), 6);
}

// A code another workstation added after the cursor loaded its rows: the add is refused by the
// server as a duplicate, resolved on the server, and never left waiting; ten more changes
// behind it, one at a time or batched, are all stored.
TEST_F(InvOpcTest, RefusedDuplicateAddThenTenMoreChanges) {
  for (const int batch : {0, 25}) {
    SCOPED_TRACE(batch);
    conn.Execute("DELETE FROM inv_opc WHERE OPC LIKE 'N%'");
    ASSERT_TRUE(p->loadall());
    conn.Execute("INSERT INTO inv_opc VALUES ('N555', 'L', 'L-OTHER', 'y')");
    p->flushcount = batch;
    auto add = [&](const std::string& opc, const std::string& key) {
      p->cleardata();
      p->d.OPCcode = opc;
      p->d.OPCForm = u'L';
      p->d.InvheaderKey = key;
      p->d.OPCSource = "src";
      return p->adddata();
    };
    const int resolved = p->duplicatesresolved;
    EXPECT_TRUE(add("N555", "L-NEW"));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(add("N60" + std::to_string(i), "L-N" + std::to_string(i)));
    EXPECT_TRUE(p->forceflush()) << p->lasterrmess();
    EXPECT_FALSE(p->UpdatesPending());
    EXPECT_EQ(p->duplicatesresolved, resolved + 1);
    EXPECT_EQ(count("inv_opc", "OPC LIKE 'N%'"), 11);
    EXPECT_EQ(one("SELECT CONCAT_WS(' ', Form, Keyval, Source) FROM inv_opc WHERE OPC = 'N555'"), "L L-NEW src");
    EXPECT_EQ(one("SELECT Keyval FROM inv_opc WHERE OPC = 'N609'"), "L-N9");
    p->flushcount = 0;
  }
}

TEST_F(InvOpcTest, FailedAddReturnsFalse) {
  p->cleardata();
  p->d.OPCcode = "A1";
  EXPECT_FALSE(p->adddata());
}

}  // namespace
