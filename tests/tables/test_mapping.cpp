// The code mappings on the real server, opened through the data application object: joined
// lens and coating codes, lookups both ways without regard to case, an existing mapping never
// replaced, and a refused insert reported as a failure.
#include <gtest/gtest.h>

#include "tests/tables/apptablestest.h"

namespace {

// The mapping objects exist only when a setting asks for them, so the tests go through mappings()
// to open the application. Stored rows are then read back over the separate connection,
// independent of what the objects have in memory.
class MappingTest : public apptablestest::AppTablesTest {
 protected:
  zydataapp& mappings() {
    // The setting has to be in the table before openapp, which decides there whether to create the
    // two objects.
    conn.Execute("INSERT INTO settings (IDField, Setting) VALUES (\"RECORDMAPPINGS\", \"1\")");
    openapp();
    EXPECT_NE(app->int_mappingobj, nullptr);
    EXPECT_NE(app->ext_mappingobj, nullptr);
    return *app;
  }
  // Gives the row as one string, or "<no row>" when the external code is not stored.
  std::string row(const std::string& external) {
    return one(
        "SELECT CONCAT_WS(\"|\", internalcode, externalcode, mappingtype, notes) FROM "
        "mappings WHERE externalcode = " +
        q(external));
  }
};

TEST_F(MappingTest, OpenedWhenASettingAsksForThem) {
  openapp();
  EXPECT_EQ(app->int_mappingobj, nullptr);  // no mapping setting
  closezydataapp();
  zydataapp& a = mappings();
  EXPECT_TRUE(a.int_mappingobj->primaryopened);
  EXPECT_FALSE(a.ext_mappingobj->primaryopened);
  EXPECT_FALSE(a.ext_mappingobj->refreshonfind);
  EXPECT_EQ(
      layout("mappings"),
      "internalcode varchar(50);externalcode varchar(50);mappingtype char(1);notes varchar(255);");
  // The external code is the primary key, so it can stand for one internal code only. The internal
  // code may repeat, so several external codes can lead to it.
  EXPECT_EQ(indexes("mappings"), "PRIMARY:externalcode:0;Index 2:internalcode:1;");
}

TEST_F(MappingTest, RecordsProductAndOpcMappings) {
  tzymapping& m = *mappings().ext_mappingobj;
  struct Case {
    std::string name, extlens, extcoat, intlens, intcoat, lensdescrip, coatdescrip;
    bool recorded;
    std::string external, stored;
  };
  // The cases share one table and their order matters: the third finds X1+C1 left by the second.
  // Codes and descriptions are joined with a plus sign only when the second part is present, so X2
  // stands alone.
  for (const Case& c : {
           Case{"same codes need no mapping", "L1", "", "L1", "", "", "", false, "L1", "<no row>"},
           Case{"lens and coating", "X1", "C1", "L1", "AR", "Lens one", "Anti-reflex", true,
                "X1+C1", "L1+AR|X1+C1|P|Lens one+Anti-reflex"},
           Case{"an existing mapping is kept", "X1", "C1", "L9", "HC", "Other", "", false, "X1+C1",
                "L1+AR|X1+C1|P|Lens one+Anti-reflex"},
           Case{"lens alone", "X2", "", "L2", "", "Lens two", "", true, "X2", "L2|X2|P|Lens two"},
           Case{"coating differs only", "L3", "C3", "L3", "AR", "Three", "Coat", true, "L3+C3",
                "L3+AR|L3+C3|P|Three+Coat"},
           Case{"no external lens", "", "C4", "L4", "", "", "", false, "+C4", "<no row>"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        m.recordmapping(c.extlens, c.extcoat, c.intlens, c.intcoat, c.lensdescrip, c.coatdescrip),
        c.recorded);
    EXPECT_EQ(row(c.external), c.stored);
  }

  EXPECT_TRUE(m.recordopcmapping("L5", "OPC5", "from the OPC list"));
  EXPECT_EQ(row("OPC5"), "L5|OPC5|O|from the OPC list");
  EXPECT_FALSE(m.recordopcmapping("L5", "OPC5", "again"));
  EXPECT_FALSE(m.recordopcmapping("L6", "L6", ""));
  EXPECT_FALSE(m.recordopcmapping("", "OPC7", ""));
  // The four rows are X1+C1, X2, L3+C3 and OPC5; no refused call added one.
  EXPECT_EQ(count("mappings"), 4);
}

TEST_F(MappingTest, LooksUpBothWaysIgnoringCase) {
  zydataapp& a = mappings();
  ASSERT_TRUE(a.ext_mappingobj->recordmapping("X1", "C1", "L1", "AR", "", ""));
  ASSERT_TRUE(a.ext_mappingobj->recordmapping("X2", "", "L1", "AR", "", ""));
  EXPECT_EQ(a.ext_mappingobj->findinternalmapping("x1+c1"), "L1+AR");
  // The whole joined code must match; the lens part alone finds nothing.
  EXPECT_EQ(a.ext_mappingobj->findinternalmapping("X1"), "");
  EXPECT_EQ(a.ext_mappingobj->findinternalmapping("ZZ"), "");

  tzymapping& internal = *a.int_mappingobj;
  EXPECT_EQ(internal.loadall(), 2);
  const std::string external = internal.findexternalmapping("l1+ar");
  // Both external codes belong to L1+AR and neither has precedence, so either answer is right.
  EXPECT_TRUE(external == "X1+C1" || external == "X2") << external;
  EXPECT_EQ(internal.findexternalmapping("L1"), "");
}

TEST_F(MappingTest, AnInsertTheServerRefusesIsAFailure) {
  zydataapp& a = mappings();
  auto other = station();
  tzymapping second;
  ASSERT_TRUE(second.opensecondary(dbname));
  // Without a refresh on each lookup this object keeps to the rows it loaded, which is what lets
  // it miss X9 and run into the primary key.
  second.refreshonfind = false;

  ASSERT_TRUE(a.ext_mappingobj->recordmapping("X9", "", "L9", "", "first", ""));
  // The second workstation loaded its rows before: it does not see X9 and tries to add it.
  EXPECT_FALSE(second.recordmapping("X9", "", "L8", "", "second", ""));
  EXPECT_EQ(row("X9"), "L9|X9|P|first");
  // The refused insert must be dropped, so that the next mapping, X10, is stored without it.
  EXPECT_FALSE(second.UpdatesPending());
  EXPECT_TRUE(second.recordmapping("X10", "", "L10", "", "", ""));
  EXPECT_EQ(count("mappings"), 2);
}

}  // namespace
