// The text lines of the sales and KPI records: cleared records, round trips, short lines and
// fields holding the delimiter.
#include <gtest/gtest.h>

#include <string>

#include "tables/zykpi.h"
#include "tables/zysales.h"

namespace {

// Encodes records to comma-separated text, compares it with a literal line, then decodes and
// encodes again, so that both directions must agree on field order and quoting. The sales tests
// build their records in place, while the KPI tests start from one filled sample record. Clearing
// that sample, or decoding over it, shows that old values do not survive.
TEST(SalesLineText, ClearedRecord) {
  salesdefn s;
  s.jobno = "99";
  s.qty = 7;
  s.clear();
  const std::string line = s.encodesalesdata();
  // An empty jobno is written as one space, so it reads back as " " and not as empty. The other
  // empty text fields stay empty between their commas, and Target is cleared to -1, not 0.
  EXPECT_EQ(line, " ,,,0,0,0,0.00,0.00,0.00, ,-1,");
  salesdefn back;
  back.decodesalesdata(line);
  EXPECT_EQ(back.jobno, " ");
  EXPECT_TRUE(back.customer.empty() && back.product.empty() && back.Source.empty());
  EXPECT_EQ(back.ordertype, u' ');
  EXPECT_EQ(back.Target, -1);
  EXPECT_EQ(back.qty, 0);
}

TEST(SalesLineText, CommaInAField) {
  salesdefn s;
  s.clear();
  s.jobno = "12";
  s.product = "Lens, tinted";
  s.qty = 1;
  const std::string line = s.encodesalesdata();
  EXPECT_EQ(line, "12,,\"Lens, tinted\",0,0,1,0.00,0.00,0.00, ,-1,");
  salesdefn back;
  back.decodesalesdata(line);
  EXPECT_EQ(back.product, "Lens, tinted");
  EXPECT_EQ(back.encodesalesdata(), line);
}

TEST(SalesLineText, AddSalesData) {
  salesdefn total;
  total.clear();
  // Only the numbers add up: list 10.00 + 20.50 = 30.5, nett 8.00 + 15.25 = 23.25. The text fields
  // and Target keep their cleared values whatever the lines hold.
  for (const char* line : {"1,C1,SV,0,0,2,10.00,8.00,3.00,R,1,", "2,C2,VF,0,0,3,20.50,15.25,6.00,L,2,X"})
    EXPECT_TRUE(total.addsalesdata(line));
  EXPECT_EQ(total.qty, 5);
  EXPECT_DOUBLE_EQ(total.list, 30.5);
  EXPECT_DOUBLE_EQ(total.nett, 23.25);
  EXPECT_DOUBLE_EQ(total.cost, 9);
  EXPECT_TRUE(total.jobno.empty() && total.customer.empty() && total.product.empty());
  EXPECT_EQ(total.Target, -1);
}

KPIDataDefn samplekpi() {
  KPIDataDefn k;
  k.clear();
  k.Key1 = "J100-0001";
  k.JobID = "J100";
  k.lineid = 1;
  k.CustomerAccount = "ACC1";
  k.Entered = "250101093000";
  k.Sent = "250103160000";
  k.OperatorID = "OP7";
  k.OrderType = 2;
  k.Targetdays = 5;
  k.LensMat = "1.5";
  k.LensForm = "4";
  k.LensCode = "VF15";
  k.LensStyle = "Varifocal";
  k.LensDesign = "Progressive";
  k.LensColour = "Clear";
  k.LensIndex = 1500;
  k.LensSource = "ESS";
  k.Coat = "AR1";
  k.Tint = "";
  k.UV = "UV";
  k.Qty = 2;
  k.FrameType = "Metal";
  k.FrameCode = "F1";
  // The comma forces quotes around this field, and the empty Tint above must still hold its place
  // between two commas.
  k.FrameDescrip = "Round, gold";
  k.TotalNett = 120.5;
  k.JobSource = "WEB";
  return k;
}

TEST(KPILineText, RoundTrip) {
  const KPIDataDefn k = samplekpi();
  const std::string line = k.encodeKPIdata();
  EXPECT_EQ(line,
            "J100-0001,J100,1,ACC1,250101093000,250103160000,OP7,2,5,1.5,4,VF15,Varifocal,"
            "Progressive,Clear,1500,ESS,AR1,,UV,2,Metal,F1,\"Round, gold\",120.50,WEB");
  KPIDataDefn back;
  back.decodeKPIdata(line);
  // Encoding again compares every field at once, including those not checked singly below.
  EXPECT_EQ(back.encodeKPIdata(), line);
  EXPECT_EQ(back.FrameDescrip, "Round, gold");
  EXPECT_EQ(back.LensIndex, 1500);
  EXPECT_EQ(back.lineid, 1);
  EXPECT_DOUBLE_EQ(back.TotalNett, 120.5);
}

TEST(KPILineText, ClearedRecord) {
  KPIDataDefn k = samplekpi();
  k.clear();
  EXPECT_EQ(k.OrderType, -1);
  EXPECT_EQ(k.lineid, -1);
  EXPECT_EQ(k.Targetdays, -1);
  EXPECT_EQ(k.LensIndex, 0);
  EXPECT_EQ(k.Qty, 0);
  EXPECT_TRUE(k.Key1.empty() && k.FrameDescrip.empty() && k.JobSource.empty());
  EXPECT_EQ(k.encodeKPIdata(), " ,,-1,,,,,-1,-1,,,,,,,0,,,,,0,,,,0.00,");
}

TEST(KPILineText, AShortLineReadsZeroAndEmpty) {
  KPIDataDefn k = samplekpi();
  // The record is filled beforehand, so a field the decoder skipped would still show its sample
  // value, such as OrderType 2.
  k.decodeKPIdata("J200-0002,J200");
  EXPECT_EQ(k.Key1, "J200-0002");
  EXPECT_EQ(k.JobID, "J200");
  EXPECT_EQ(k.lineid, 0);  // every field assigned: missing is 0, not -1
  EXPECT_EQ(k.OrderType, 0);
  EXPECT_EQ(k.Targetdays, 0);
  EXPECT_EQ(k.LensIndex, 0);
  EXPECT_TRUE(k.CustomerAccount.empty() && k.FrameDescrip.empty() && k.JobSource.empty());
  EXPECT_DOUBLE_EQ(k.TotalNett, 0);
}

}  // namespace
