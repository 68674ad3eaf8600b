// Small order records: export options and the precal file, popular lists, additional frame
// types, entry defaults, addresses, lab target days and calculation results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/qzrlines.h"
#include "base/tnamevaluelist.h"
#include "order/orderrecords.h"
#include "platform/system.h"
#include "tests/support/tempdir.h"
#include "traces/radiilist.h"

namespace {

using testsupport::TempDir;

// Points are spread evenly over the full turn. The 360.0 keeps the division in floating point, so
// 40 points lie 9 degrees apart and a count that does not divide 360 still gives true angles.
tradiilist circle(int points, int radius) {
  tradiilist t;
  t.init();
  for (int i = 0; i < points; ++i) t.addradiilist(360.0 * i / points, radius);
  return t;
}

// Setting the feature twice leaves a single U, so the setter looks before it adds. Clearing
// removes one U, the first: "UAU" becomes "AU", with the A and the later U left in place.
TEST(CsvFormat, CustomerReferenceFeature) {
  tcsvformatdefn csv;
  EXPECT_EQ(csv.radiipoints, 36);
  EXPECT_FALSE(csv.getcustomerreference());
  csv.features = "AB";
  csv.setcustomerreference(true);
  csv.setcustomerreference(true);
  EXPECT_EQ(csv.features, "ABU");
  EXPECT_TRUE(csv.getcustomerreference());
  csv.features = "UAU";
  csv.setcustomerreference(false);
  EXPECT_EQ(csv.features, "AU");
}

// A trace of 10 points is refused and leaves no file behind, while one of 40 points is accepted.
// An empty file name is refused as well, even with a trace that is good enough.
TEST(CsvFormat, PrecalFileOfATrace) {
  TempDir dir;
  tcsvformatdefn csv;
  tradiilist small = circle(10, 2500);
  csv.PrecalName = dir / "precal.oma";
  EXPECT_FALSE(csv.CreatePrecalfile(small, "J1"));
  EXPECT_FALSE(platform::fileexists(csv.PrecalName));

  tradiilist trace = circle(40, 2500);
  trace.dbl = 1850;
  csv.PrecalName.clear();
  EXPECT_FALSE(csv.CreatePrecalfile(trace, "J1"));
  csv.PrecalName = dir / "precal.oma";
  ASSERT_TRUE(csv.CreatePrecalfile(trace, "J1"));
  StringList lines;
  lines.SetText(TempDir::read(csv.PrecalName));
  // The count is asserted first because the fixed positions read below need those lines to exist.
  // DBL and TRCFMT are searched for instead, so their place in the file is left open. The dbl of
  // 1850 is in hundredths and is written as 18.50.
  ASSERT_GE(lines.Count(), 4);
  EXPECT_EQ(lines[0], "REQ=FIL");
  EXPECT_EQ(lines[1], "JOB=J1");
  EXPECT_EQ(lines[2], "DO=B");
  EXPECT_GE(lines.IndexOf("DBL=18.50"), 0);
  EXPECT_GE(lines.IndexOfName("TRCFMT"), 0);
  // A file that cannot be written is not reported as made.
  csv.PrecalName = dir / "missing/precal.oma";
  EXPECT_FALSE(csv.CreatePrecalfile(trace, "J1"));
}

// The lists are reached through pointers that are usable between init and done. After done the
// pointer is null, so a list must not be read past that call.
TEST(PopularLists, LiteralValues) {
  tPopularlistsdefn pop;
  pop.init();
  EXPECT_EQ(pop.PopAxislist->Count(), 8);
  EXPECT_EQ((*pop.PopAxislist)[7], "180");
  EXPECT_EQ((*pop.PopMinusCylslist)[1], "-0.25");
  EXPECT_EQ(pop.PopDiaslist->Count(), 6);
  EXPECT_EQ((*pop.PopNearPDslist)[0], "28.00");
  EXPECT_EQ(pop.PopHtslist->Count(), 8);
  pop.done();
  EXPECT_EQ(pop.PopSphslist, nullptr);
}

// A lookup takes either a code or a description and returns the frame type: 8 for thick rimless, 1
// for metal, 2 for supra, and -1 when nothing matches. The type needs no pairing of codes with
// descriptions, but finding a code from its description does.
TEST(AddFrames, LookupsByCodeAndDescription) {
  tAddframedefn add;
  add.AddThickRimlessFrameCodes.SetText("TR1\nTR2");
  add.AddThickRimlessFrameDescrips.SetText("Titan rimless\nTitan light");
  add.AddMetalFrameCodes.SetText("MX");
  add.AddMetalFrameDescrips.SetText("Metal extra\nMetal other");  // lengths differ
  add.AddSupraFrameCodes.SetText("SU1");
  add.AddSupraFrameDescrips.SetText("Nylor");
  EXPECT_EQ(add.findaddframetypecode("TR2"), 8);
  EXPECT_EQ(add.findaddframetypecode("Titan light"), 8);
  EXPECT_EQ(add.findaddframetypecode("MX"), 1);
  EXPECT_EQ(add.findaddframetypecode("Metal other"), 1);
  EXPECT_EQ(add.findaddframetypecode("SU1"), 2);
  EXPECT_EQ(add.findaddframetypecode("XX"), -1);
  EXPECT_EQ(add.findaddframecodefromdescrip("Titan rimless"), "TR1");
  EXPECT_EQ(add.findaddframecodefromdescrip("Nylor"), "SU1");
  // Metal has one code and two descriptions, so no description can be tied to a code. The answer
  // is empty and the combined list below has no metal line, although "Metal other" still finds
  // type 1 above.
  EXPECT_EQ(add.findaddframecodefromdescrip("Metal extra"), "");
  EXPECT_EQ(add.Addframedescripslist.Lines(), (std::vector<std::string>{"SU1=Nylor", "TR1=Titan rimless", "TR2=Titan light"}));
}

// The lookup data is built by the first load and then kept. A code set afterwards is not seen, so
// the lists must be filled before the first load or lookup.
TEST(AddFrames, LookupsAreBuiltOnce) {
  tAddframedefn add;
  add.loadaddframedata();
  add.AddPlasticFramecodes.SetText("P9");
  EXPECT_EQ(add.findaddframetypecode("P9"), -1);
}

// Loading the standard settings overwrites most of what was set before, such as ForceMono, but
// keeps MaxPrism and LabCorridorAllowance as they were.
TEST(EntryDefaults, StandardSettingsAndCopy) {
  tDefaultsdefn d;
  d.MaxPrism = 600;
  d.LabCorridorAllowance = 150;
  d.ForceMono = true;
  d.loadthestandardsettings();
  EXPECT_EQ(d.MaxPrism, 600);
  EXPECT_EQ(d.LabCorridorAllowance, 150);
  EXPECT_FALSE(d.ForceMono);
  EXPECT_EQ(d.defMaxInset, 10);
  EXPECT_EQ(d.BifocalChangepoint, 1000);
  EXPECT_EQ(d.MaxDBl, 35);
  EXPECT_EQ(d.MinPower, -3000);
  EXPECT_EQ(d.Maxcyl, 1000);
  EXPECT_EQ(d.MaxAdd, 800);
  EXPECT_EQ(d.MinAboveRim, 700);
  EXPECT_EQ(d.LargeCyldiff, 8);

  tDefaultsdefn copy;
  // These two start with values unlike the 600 and 150 in d, so the checks can tell that copyover
  // leaves them alone while it brings the other tested fields across.
  copy.MaxPrism = 1;
  copy.LabCorridorAllowance = 2;
  d.PDismono = true;
  d.Strictfamilycheck = true;
  copy.copyover(d);
  EXPECT_EQ(copy.MaxPrism, 1);
  EXPECT_EQ(copy.LabCorridorAllowance, 2);
  EXPECT_TRUE(copy.PDismono);
  EXPECT_TRUE(copy.Strictfamilycheck);
  EXPECT_EQ(copy.MaxAdd, 800);
}

// Each field gets a value of its own, so a field that is swapped or dropped in encoding, decoding
// or writing by key shows up in the comparison.
Addressdefn sample() {
  Addressdefn a;
  a.Title = "Dr";
  a.FirstName = "Ann";
  a.LastName = "Lee";
  a.StreetName1 = "1 High St";
  a.StreetName2 = "Unit 2";
  a.Company = "Lee Optics";
  a.Town = "Bath";
  a.County = "Avon";
  a.Country = "UK";
  a.PostCode = "BA1 1AA";
  a.DelInstructions = "Back door";
  a.Telephone = "01225";
  a.reference = "R7";
  a.email = "ann@example.org";
  return a;
}

// A telephone number or delivery instructions alone do not make an address, while a postcode does.
// Clear follows the same split: it empties the address but keeps those two fields.
TEST(Address, SetAndClear) {
  Addressdefn a;
  a.Telephone = "01225";
  a.DelInstructions = "Side gate";
  EXPECT_FALSE(a.Addressset());
  a.PostCode = "BA1";
  EXPECT_TRUE(a.Addressset());
  a = sample();
  a.Clear();
  EXPECT_FALSE(a.Addressset());
  EXPECT_EQ(a.Telephone, "01225");
  EXPECT_EQ(a.DelInstructions, "Back door");
  EXPECT_EQ(a.Company, "");
  EXPECT_EQ(a.reference, "");
}

TEST(Address, EncodeInItsOwnFieldOrder) {
  Addressdefn a = sample();
  EXPECT_EQ(a.AddressEncode(),
            "Dr|Ann|Lee|1 High St|Unit 2|Bath|Avon|UK|BA1 1AA|Lee Optics|01225|Back door|R7|ann@example.org");
  // A value that holds the separator is put in quotes. Without them the town would be read as two
  // fields and everything after it, such as Company, would move one place along.
  a.Town = "Bath|Somerset";
  const std::string line = a.AddressEncode();
  EXPECT_NE(line.find("|\"Bath|Somerset\"|"), std::string::npos);
  Addressdefn b;
  b.AddressDecode(line);
  EXPECT_EQ(b.Town, "Bath|Somerset");
  EXPECT_EQ(b.Company, "Lee Optics");
  EXPECT_EQ(b.email, "ann@example.org");
  EXPECT_EQ(b.AddressEncode(), line);
}

// An empty first field is written as one blank, and decoding does not turn it back: Title returns
// as " " and not as an empty string. Code that tests a decoded title for emptiness must allow for
// this.
TEST(Address, EmptyFirstFieldRoundTripsAsABlank) {
  Addressdefn a = sample();
  a.Title.clear();
  const std::string line = a.AddressEncode();
  EXPECT_EQ(line.substr(0, 5), " |Ann");
  Addressdefn b;
  b.AddressDecode(line);
  EXPECT_EQ(b.Title, " ");
  // A line with fewer fields than expected is accepted, and the fields it lacks are empty.
  Addressdefn c;
  c.AddressDecode("Mr|Bo");
  EXPECT_EQ(c.FirstName, "Bo");
  EXPECT_EQ(c.email, "");
}

// Each key is the given prefix followed by a fixed name, which is not always the field's name:
// DelInstructions goes under "Note" and StreetName1 under "Street1".
TEST(Address, ReadAndWriteByKeyNames) {
  tnamevaluelist nv;
  nv.allowupdate = true;
  Addressdefn a = sample();
  a.WriteAddress(nv, "Del");
  const std::pair<const char*, const char*> keys[] = {
      {"DelTitle", "Dr"},    {"DelFirstName", "Ann"}, {"DelLastName", "Lee"},    {"DelStreet1", "1 High St"},
      {"DelStreet2", "Unit 2"}, {"DelTown", "Bath"},  {"DelCounty", "Avon"},     {"DelCountry", "UK"},
      {"DelPostcode", "BA1 1AA"}, {"DelNote", "Back door"}, {"DelTel", "01225"}, {"DelCompany", "Lee Optics"},
      {"DelEmail", "ann@example.org"}};
  for (const auto& [key, value] : keys) EXPECT_EQ(nv.getvalue(key), value) << key;
  EXPECT_EQ(nv.count(), 13);  // reference is not written
  // Writing an empty field removes the entry left by the earlier write, so the count drops from 13
  // to 12 and no old town remains.
  a.Town.clear();
  a.WriteAddress(nv, "Del");
  EXPECT_EQ(nv.getvalue("DelTown"), "");
  EXPECT_EQ(nv.count(), 12);
  Addressdefn b;
  // The reference has no key of its own, so reading must leave the value already in the record.
  b.reference = "kept";
  b.ReadAddress(nv, "Del");
  EXPECT_EQ(b.StreetName1, "1 High St");
  EXPECT_EQ(b.Town, "");
  EXPECT_EQ(b.DelInstructions, "Back door");
  EXPECT_EQ(b.reference, "kept");
}

// Days are held in hundredths, and both a comma and a point are taken as the decimal sign: "1,5"
// and "1.5" each give 150. Category days are padded to six characters, so that sorting them as
// text also sorts them as numbers, with 300 before 1200. The category without a value is left out.
TEST(LabTarget, DaysAndSortedCategories) {
  TempDir dir;
  const std::string file = dir.write("target.ini", "[DAYS]\r\nFRAME=2\r\nPRODUCTION=1,5\r\n[CAT]\r\nA=3\r\nB=1.5\r\nC=\r\nZ=12\r\n");
  labtargetdefn t;
  t.load(file);
  EXPECT_EQ(t.framearrivaldays, 200);
  EXPECT_EQ(t.basicproductiondays, 150);
  EXPECT_EQ(t.catvalues, "   150=B|   300=A|  1200=Z");
  // Loading does not set the flag; the caller does. Once it is set, a further load returns without
  // reading, which is why the 9 survives until clear resets the flag.
  EXPECT_FALSE(t.loaded);
  t.loaded = true;
  t.framearrivaldays = 9;
  t.load(file);
  EXPECT_EQ(t.framearrivaldays, 9);
  t.clear();
  EXPECT_FALSE(t.loaded);
}

// The text has 33 fields parted by colons, and an empty first field is written as a blank. The 26
// category diameters fill fields 5 to 30, followed by the edge and the benefit, both in
// hundredths: 250 becomes 2.50 and -5 becomes -0.05.
TEST(CalcResults, ThirtyThreeFields) {
  tcalcresultsdefn r;
  r.thin = "1.2";
  r.catresults.Catdia[0] = 65;
  r.catresults.Catdia[25] = 70;
  r.catresults.Catedge = 250;
  r.benefit = -5;
  const std::string line = r.asstring();
  StringList fields;
  splitline(line, fields, ':');
  ASSERT_EQ(fields.Count(), 33);
  EXPECT_EQ(line.substr(0, 6), " :1.2:");
  EXPECT_EQ(fields[5], "65");
  EXPECT_EQ(fields[30], "70");
  EXPECT_EQ(fields[31], "2.50");
  EXPECT_EQ(fields[32], "-0.05");
}

}  // namespace
