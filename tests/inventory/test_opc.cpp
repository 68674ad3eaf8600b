// The OPC code records of the stock engine on the real server: one link per inventory code on
// the second cursor and per OPC code on the primary one, the fail list and its retry, lookups,
// loads and deletes over lists longer than one statement takes, and codes holding quotes.
#include <gtest/gtest.h>

#include <string>

#include "inventory/zyinventory.h"
#include "tests/inventory/inventorytest.h"

namespace {

class OpcTest : public inventorytest::InventoryTest {
 protected:
  tInvenObj& open() {
    zydataappoptions = new zydataappoptionsdefn{};
    zydataappoptions->inventoryconfigured = true;
    tInvenObj& e = engine();
    e.Operatorid = "ann";
    return e;
  }
  void link(const std::string& opc, const std::string& code, const std::string& form = "L",
            const std::string& source = "") {
    conn.Execute("INSERT INTO inv_opc VALUES (" + q(opc) + "," + q(form) + "," + q(code) + "," +
                 (source.empty() ? "NULL" : q(source)) + ")");
  }
  // "OPC form keyval source" of the stored rows of a code, by OPC code.
  std::string links(const std::string& code) {
    return one("SELECT GROUP_CONCAT(CONCAT_WS(' ', OPC, Form, Keyval, IFNULL(Source, '')) "
               "ORDER BY OPC SEPARATOR '|') FROM inv_opc WHERE Keyval = " + q(code));
  }
  std::string count() { return one("SELECT COUNT(*) FROM inv_opc"); }
};

TEST_F(OpcTest, SecondCursorKeepsOneLinkPerCode) {
  tInvenObj& e = open();
  addrow("L-A", 1);
  e.AddOPCRecord("L-A", "456", 'L', "", "", "sup");
  ASSERT_TRUE(e.flush());
  EXPECT_EQ(links("L-A"), "456 L L-A sup");
  e.AddOPCRecord("L-A", "123", 'L', "", "", "sup");
  ASSERT_TRUE(e.flush());
  EXPECT_EQ(links("L-A"), "123 L L-A sup");
  EXPECT_EQ(count(), "1");
  EXPECT_EQ(e.Addopcfaillist->Count(), 0);
}

TEST_F(OpcTest, PrimaryCursorMovesTheCode) {
  tInvenObj& e = open();
  e.useOPC2 = false;
  addrow("L-A", 1);
  addrow("L-B", 1);
  e.AddOPCRecord("L-A", "123", 'L', "", "", "s");
  ASSERT_TRUE(e.flush()) << e.opcobj()->lasterrmess();
  EXPECT_EQ(links("L-A"), "123 L L-A s");
  e.AddOPCRecord("L-B", "123", 'L', "", "", "s");
  ASSERT_TRUE(e.flush()) << e.opcobj()->lasterrmess();
  e.AddLensOPC("L-B", "124");
  ASSERT_TRUE(e.flush()) << e.opcobj()->lasterrmess() << e.headerobj()->lasterrmess();
  e.AddCLOPC("L-B", "125", "", "", "c");
  ASSERT_TRUE(e.flush()) << e.opcobj()->lasterrmess() << e.headerobj()->lasterrmess();
  EXPECT_EQ(links("L-A"), "");
  EXPECT_EQ(links("L-B"), "123 L L-B s|124 L L-B |125 C L-B c");
  EXPECT_EQ(e.opcexists("123"), "L-B");
  EXPECT_EQ(e.opcexists("999"), "");
  EXPECT_EQ(e.opcexists("12%"), "");  // loads the pattern, but no row is that text
}

TEST_F(OpcTest, FailListAndRetry) {
  tInvenObj& e = open();
  e.useOPC2 = false;
  link("777", "L-OLD", "S", "x");
  e.Addopcfaillist->Add("L-NEW:777:L:src");
  e.Addopcfaillist->Add("L-NEW:888:L:src");  // not in the table: left out
  e.HandleAddOPCfails();
  EXPECT_EQ(e.Addopcfaillist->Count(), 0);
  EXPECT_EQ(links("L-NEW"), "777 L L-NEW src");
  EXPECT_EQ(count(), "1");
}

// A cursor has not seen the row another workstation added since it was loaded, so its add
// of that code is refused by the server as a duplicate. The refused add is resolved on the
// server (the row read again, then given the link) with a log line naming the code, and never
// stays waiting: the changes behind it are stored and reported stored.
TEST_F(OpcTest, RefusedDuplicateAddIsResolvedAndBlocksNothing) {
  for (const bool second : {false}) {
    tInvenObj& e = open();
    e.useOPC2 = second;
    conn.Execute("DELETE FROM inv_opc");
    conn.Execute("DELETE FROM inv_header");
    addrow("L-NEW", 1);
    for (int i = 0; i < 10; ++i) addrow("L-N" + std::to_string(i), 1);
    e.forceinvheaderreload();
    link("555", "L-OTHER", "L", "y");
    layer->mark();
    e.AddOPCRecord("L-NEW", "555", 'L', "", "", "src");
    for (int i = 0; i < 10; ++i) e.AddOPCRecord("L-N" + std::to_string(i), "60" + std::to_string(i), 'L', "", "", "src");
    EXPECT_TRUE(e.flush());
    EXPECT_EQ(e.Addopcfaillist->Count(), 0) << e.Addopcfaillist->Text();
    EXPECT_EQ(links("L-NEW"), "555 L L-NEW src");
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(links("L-N" + std::to_string(i)), "60" + std::to_string(i) + " L L-N" + std::to_string(i) + " src");
    EXPECT_EQ(count(), "11");
    tzyinvOPC& o = second ? *e.InvOPC2obj : *e.opcobj();
    EXPECT_FALSE(o.UpdatesPending());
    EXPECT_EQ(o.duplicatesresolved, 1);
    EXPECT_TRUE(layer->logged("OPC 555 was added elsewhere"));
    closezydataapp();
  }
}

TEST_F(OpcTest, RefusedDuplicateAddThroughTheSecondCursor) {
  for (const bool second : {true}) {
    tInvenObj& e = open();
    e.useOPC2 = second;
    conn.Execute("DELETE FROM inv_opc");
    conn.Execute("DELETE FROM inv_header");
    addrow("L-NEW", 1);
    for (int i = 0; i < 10; ++i) addrow("L-N" + std::to_string(i), 1);
    e.forceinvheaderreload();
    link("555", "L-OTHER", "L", "y");
    layer->mark();
    e.AddOPCRecord("L-NEW", "555", 'L', "", "", "src");
    for (int i = 0; i < 10; ++i) e.AddOPCRecord("L-N" + std::to_string(i), "60" + std::to_string(i), 'L', "", "", "src");
    EXPECT_TRUE(e.flush());
    EXPECT_EQ(e.Addopcfaillist->Count(), 0) << e.Addopcfaillist->Text();
    EXPECT_EQ(links("L-NEW"), "555 L L-NEW src");
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(links("L-N" + std::to_string(i)), "60" + std::to_string(i) + " L L-N" + std::to_string(i) + " src");
    EXPECT_EQ(count(), "11");
    tzyinvOPC& o = second ? *e.InvOPC2obj : *e.opcobj();
    EXPECT_FALSE(o.UpdatesPending());
    EXPECT_EQ(o.duplicatesresolved, 1);
    EXPECT_TRUE(layer->logged("OPC 555 was added elsewhere"));
    closezydataapp();
  }
}

// With changes batched (as after a retry of failed links), a duplicate refused in the middle
// of a batch leaves the rest stored and nothing waiting.
TEST_F(OpcTest, RefusedDuplicateInABatch) {
  tInvenObj& e = open();
  e.useOPC2 = false;
  for (int i = 0; i < 11; ++i) addrow("L-N" + std::to_string(i), 1);
  e.forceinvheaderreload();
  tzyinvOPC& o = *e.opcobj();
  o.flushcount = 25;
  link("603", "L-OTHER", "L", "y");
  for (int i = 0; i < 11; ++i) e.AddOPCRecord("L-N" + std::to_string(i), "60" + std::to_string(i), 'L', "", "", "");
  EXPECT_TRUE(o.forceflush()) << o.lasterrmess();
  EXPECT_FALSE(o.UpdatesPending());
  EXPECT_EQ(count(), "11");
  EXPECT_EQ(links("L-N3"), "603 L L-N3 ");
  EXPECT_EQ(links("L-OTHER"), "");
  closezydataapp();
}

TEST_F(OpcTest, QuotesInCodes) {
  tInvenObj& e = open();
  e.useOPC2 = false;
  e.AddOPCRecord("L-Q", "AB\"C'D", 'L', "", "", "");
  ASSERT_TRUE(e.flush());
  EXPECT_EQ(e.opcexists("AB\"C'D"), "L-Q");
  e.loadmatchopc("AB\"");
  EXPECT_EQ(e.opcobj()->numberofrecords(), 1);
  StringList del;
  del.Add("AB\"C'D");
  EXPECT_TRUE(e.deleteopcrecordsinlist(del));
  EXPECT_EQ(count(), "0");
}

TEST_F(OpcTest, LongListsLoadAndDelete) {
  tInvenObj& e = open();
  std::string values;
  StringList all;
  for (int i = 0; i < 4003; ++i) {
    const std::string opc = "P" + std::to_string(10000 + i);
    all.Add(opc);
    if (!values.empty()) values += ",";
    values += "(" + q(opc) + ",'L','L-X',NULL)";
  }
  conn.Execute("INSERT INTO inv_opc VALUES " + values);
  e.opcobj()->limitcount = -1;
  e.loadopcrecordsfromlist(all);
  EXPECT_EQ(e.opcobj()->numberofrecords(), 4003);
  StringList none;
  EXPECT_TRUE(e.deleteopcrecordsinlist(none));
  EXPECT_EQ(e.lastopcdeletestatements, 0);
  EXPECT_TRUE(e.deleteopcrecordsinlist(all));
  EXPECT_EQ(e.lastopcdeletestatements, 3);
  EXPECT_EQ(count(), "0");
}

TEST_F(OpcTest, ReadsByLensAndAction) {
  tInvenObj& e = open();
  std::string sub;
  const std::string a = e.MakeInvencode("ABC", "65", "1.00", "0.50", sub);
  const std::string b = e.MakeInvencode("ABC", "70", "1.00", "0.50", sub);
  const std::string c = e.MakeInvencode("ABC", "70", "2.00", "0", sub);
  const std::string other = e.MakeInvencode("ABD", "70", "2.00", "0", sub);
  link("1", a);
  link("2", b);
  e.AddOPCRecord(c, "3", 'L', "", "", "");
  link("4", other);
  tzyinvOPC& t = *e.opcobj();
  ASSERT_TRUE(e.readopcforlensandpower(t, "ABC", "1.00", "0.50"));
  EXPECT_EQ(t.numberofrecords(), 2);
  ASSERT_TRUE(e.readopcforlensandpower(t, "ABC", "", ""));
  EXPECT_EQ(t.numberofrecords(), 3);
  const std::string sf = e.MakeInvenSFcode("SFX", "70", "4.00", "2.00", "R", sub);
  EXPECT_TRUE(e.putopcforsemifin("S1", "SFX", "70", "4.00", "2.00", "R", "Blank"));
  ASSERT_TRUE(e.flush());
  EXPECT_EQ(links(sf), "S1 S " + sf + " ");
  ASSERT_TRUE(e.readopcforsemifin(t, "SFX", "@@", "4.00", "2.00", "R"));
  EXPECT_EQ(t.numberofrecords(), 1);
  // The numbered action 10 links through the engine's own writer with the code's first letter.
  std::int64_t txnum = 0;
  e.AddTxcode(txnum, c, "", "OPC9", "", "", 10, "", "");
  ASSERT_TRUE(e.flush());
  EXPECT_EQ(links(c), "OPC9 L " + c + " ");
}

}  // namespace
