// The lab configuration record read from the settings table: the defaults of an empty table,
// the values of a filled one, whole-identifier lookups, and the customs decisions towards a
// customer, with the debugger test fixed by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/dbsetting.h"
#include "db/labconfigrec.h"
#include "db/qzrdataset.h"
#include "platform/sqlhelpers.h"
#include "platform/system.h"
#include "tests/db/dbtest.h"

namespace sql = platform::sql;

namespace {

// Each test stores its rows with put(), then calls read(), which loads the table into a client
// dataset, binds the settings object to it and fills a new record from that. Rows must therefore
// be in place before read(). They are inserted through conn, while the reading query runs on the
// connection of db. The debugger answer is shared state outside the fixture: it is set to 0 before
// each test and put back to -1 afterwards, and it has to hold its value before read() because the
// customs flag depends on it.
class LabConfigRecTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    platform::setdebuggeranswer(0);
    // The base SetUp must have run, since db is dereferenced here.
    query = std::make_unique<QZRQuery>(db->connection);
    sqlds.ASQL = query.get();
  }
  void TearDown() override {
    platform::setdebuggeranswer(-1);
    dbtest::DbTest::TearDown();
  }
  void put(const std::string& id, const std::string& value) {
    conn.Execute("INSERT INTO settings (IDField, Setting) VALUES (" + sql::str(conn, id) + ", " +
                 sql::str(conn, value) + ")");
  }
  // Binds the settings object as the lab data module does and reads the record.
  tlabconfigrec read() {
    // The check is an EXPECT because ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(sqlds.RunSQLstr(cds, "SELECT * FROM settings"), "");
    settings.setclientdataset(cds, sqlds);
    settings.checkfields();
    tlabconfigrec rec;
    rec.readsetting(settings);
    return rec;
  }

  // Declared before sqlds, which holds its raw pointer, so it is destroyed after sqlds.
  std::unique_ptr<QZRQuery> query;
  QZRDatasetdefn sqlds;
  platform::SqlDataSet cds;
  TDBSetting settings;
};

TEST_F(LabConfigRecTest, EmptySettingsTableGivesTheDefaults) {
  const tlabconfigrec r = read();
  EXPECT_EQ(r.labname, "");
  EXPECT_EQ(r.LabCountry, "");
  EXPECT_EQ(r.SetCountrycode, "GB");
  EXPECT_EQ(r.ImpliedCountrycode, "GB");
  // Reading an empty table gives a single space here, whereas clear() leaves the field empty.
  EXPECT_EQ(r.labemail, " ");
  EXPECT_EQ(r.wantedmessage, "Wanted Date ");
  EXPECT_FALSE(r.useglazingshape);
  EXPECT_EQ(r.Finishedmess, "Finished");
  EXPECT_EQ(r.Inhousemess, "Inhouse");
  EXPECT_EQ(r.Orderedinmess, "Ordered");
  EXPECT_EQ(r.TrafficNorestrictionsmess, "");
  EXPECT_EQ(r.TrafficNotSuitablemess, "Not suitable for driving");
  EXPECT_EQ(r.TrafficDaytimeOnlymess, "Not suitable for driving at night");
  // Rates are whole hundredths of a percent, so 2000 stands for 20%.
  EXPECT_EQ(r.VATStandardRate, 2000);
  EXPECT_EQ(r.VATStandardPostRate, 2000);
  EXPECT_EQ(r.VATZeroRate, 0);
  EXPECT_EQ(r.VATZeroPostRate, 0);
  EXPECT_EQ(r.VATOther1Rate, 0);
  EXPECT_EQ(r.VATOther2PostRate, 0);
  EXPECT_EQ(r.VATStandardcode, "S1");
  EXPECT_EQ(r.VATZerocode, "S0");
  EXPECT_EQ(r.VATOther1code, "S2");
  EXPECT_EQ(r.VATOther2code, "S3");
  EXPECT_FALSE(r.CalcSettlefromgoods);
  EXPECT_TRUE(r.labhasnoExport);
  EXPECT_FALSE(r.exportcustomer("10115", "DE"));  // no declarations: never an export
  // The protocol is worked out even for a lab without declarations; only exportcustomer is held
  // back by labhasnoExport.
  EXPECT_EQ(r.findcustomsprotocol("10115", "DE"), 3);
}

TEST_F(LabConfigRecTest, FilledSettingsTable) {
  put("Labname", " Lens Lab ");  // as stored, not trimmed
  put("Labadd1", "1 Optic Way");
  put("Labtown", "Belfast");
  put("Labpostcode", "bt7 1nn");
  put("LabCountry", "Northern Ireland");
  put("LabCountryCode", "UK");
  put("Labemail", "lab@example.com");
  put("LabEORI", "XI123456789000");
  put("PordcontactLastName", "Quinn");
  put("Labwantedmessage", "Needed by ");
  put("PrintUseGlazingShape", "1");
  put("TrafficNoRestrictions", "Fine for driving");
  put("VATStandard", "17.5");  // no VATStandardPost: postage follows goods
  put("VATZeroPost", "5");     // no VATZero: the zero rate keeps its default
  put("VATOther1", "12.5");
  put("VATOther1Post", "x");  // unreadable: 0
  put("InvTax1code", "T1");
  put("INVCalcSettfromGoods", "1");
  put("LabMakesCustomsDec", "1");
  tlabconfigrec r = read();
  EXPECT_EQ(r.labname, " Lens Lab ");
  EXPECT_EQ(r.labadd1, "1 Optic Way");
  EXPECT_EQ(r.labadd2, "");
  EXPECT_EQ(r.labtown, "Belfast");
  // The stored UK is read as GB, while the implied code tells Northern Ireland apart as NI.
  EXPECT_EQ(r.SetCountrycode, "GB");
  EXPECT_EQ(r.ImpliedCountrycode, "NI");
  EXPECT_EQ(r.labemail, "lab@example.com");
  EXPECT_EQ(r.labeori, "XI123456789000");
  EXPECT_EQ(r.Pordcontactlastname, "Quinn");
  EXPECT_EQ(r.wantedmessage, "Needed by ");
  EXPECT_TRUE(r.useglazingshape);
  EXPECT_EQ(r.TrafficNorestrictionsmess, "Fine for driving");
  // 17.5 percent times 100 gives 1750, and the postage rate takes the same figure.
  EXPECT_EQ(r.VATStandardRate, 1750);
  EXPECT_EQ(r.VATStandardPostRate, 1750);
  EXPECT_EQ(r.VATZeroRate, 0);
  EXPECT_EQ(r.VATZeroPostRate, 500);
  EXPECT_EQ(r.VATOther1Rate, 1250);
  EXPECT_EQ(r.VATOther1PostRate, 0);
  // InvTax1code replaces the standard code only; the zero code keeps its default.
  EXPECT_EQ(r.VATStandardcode, "T1");
  EXPECT_EQ(r.VATZerocode, "S0");
  EXPECT_TRUE(r.CalcSettlefromgoods);
  EXPECT_FALSE(r.labhasnoExport);

  struct Case {
    std::string postcode, country;
    int protocol;
    bool exported;
  } cases[] = {
      {"BT1 1AA", "GB", 0, false},  // the lab's own zone
      {"SW1A 1AA", "UK", 4, true},  // NI to GB
      {"10115", "DE", 5, true},     // NI to EU
      {"10001", "US", 1, true},
  };
  for (const Case& c : cases) {
    // The country UK in the second row must be treated as GB, or protocol 4 would not result.
    EXPECT_EQ(r.findcustomsprotocol(c.postcode, c.country), c.protocol) << c.postcode;
    EXPECT_EQ(r.exportcustomer(c.postcode, c.country), c.exported) << c.postcode;
  }
}

TEST_F(LabConfigRecTest, CountryWithoutCodeGivesItsFirstLetters) {
  put("LabCountry", "United Kingdom");
  // The first two letters are taken with their case unchanged, and the name is not mapped to GB.
  EXPECT_EQ(read().SetCountrycode, "Un");
}

TEST_F(LabConfigRecTest, UnderADebuggerTheLabDeclaresCustoms) {
  // Overrides the 0 from SetUp. No LabMakesCustomsDec row is stored, so the debugger answer alone
  // turns declarations on.
  platform::setdebuggeranswer(1);
  const tlabconfigrec r = read();
  EXPECT_FALSE(r.labhasnoExport);
  EXPECT_TRUE(r.exportcustomer("10115", "DE"));
}

TEST_F(LabConfigRecTest, ClearKeepsTheOwnersTextsAndFlags) {
  put("Labname", "Lens Lab");
  // Read as 1500, so the 2000 expected after clear() proves a reset to the default.
  put("VATStandard", "15");
  put("VATOther2", "3");
  put("OrderPrintMess_Finished", "Done");
  put("LabMakesCustomsDec", "1");
  tlabconfigrec r = read();
  r.alwaysminuscyl = true;
  r.excludepostage = true;
  r.glazingfolder = "/glazing/";
  r.clear();
  EXPECT_EQ(r.labname, "");
  EXPECT_EQ(r.labemail, "");
  // clear() empties the code; the GB default appears only when settings are read.
  EXPECT_EQ(r.SetCountrycode, "");
  EXPECT_EQ(r.VATStandardRate, 2000);
  EXPECT_EQ(r.VATStandardPostRate, 2000);
  EXPECT_EQ(r.VATOther2Rate, 0);
  EXPECT_EQ(r.VATOther2code, "S3");
  EXPECT_FALSE(r.excludepostage);
  EXPECT_EQ(r.Finishedmess, "Done");
  EXPECT_EQ(r.glazingfolder, "/glazing/");
  EXPECT_TRUE(r.alwaysminuscyl);
  // The flag was made false by the LabMakesCustomsDec row, and clear() does not return it to the
  // true of an empty table.
  EXPECT_FALSE(r.labhasnoExport);
}

}  // namespace
