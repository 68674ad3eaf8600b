// Customs classification on the real server: areas and boxes from customers, origins from
// settings and the catalogue, commodity entries, the lens, spectacle and wholesale rules over
// the lab data module's current job, the output fields, the summary and the common record's
// look-up.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/sessionhook.h"
#include "base/zycommon.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "order/qzrdatadefn.h"
#include "services/zyEoriShared.h"
#include "tests/tables/apptablestest.h"
#include "tests/support/testhelpers.h"

namespace {

using testsupport::writelines;

// Builds a TEoriobj from customers, settings and a small catalogue, feeds it jobs and checks which
// customs class the value lands in. areas() comes first, since it loads the areas, origins and
// commodities the classes rest on. job() then overwrites the data module's current records in
// memory, and processjob adds to the running totals in e.sales. totals() reads these back as text,
// while getcommoditycodes turns them into the output fields for one area. Totals go on from job to
// job until clearsales is called.
class Eori : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    openapp();
    zyfilesfolder = layer->temp.mkdir("files");
    dm = std::make_unique<TQZRDataModule>();
    // processjob is handed only q, so it reaches the current job through this global.
    QZRDataModule = dm.get();
    ASSERT_TRUE(dm->opendatabase(*app->dbobj)) << dm->sqlerrorlist.Text();
    ASSERT_TRUE(dm->DBJobs && dm->DBOrder);
    q = std::make_unique<tQZRDatadefn>();
    const std::string cat = layer->temp.mkdir("catalogue");
    q->dataobj->filesfolder = cat;
    // SV1 is made by HOYA, which has the origin Japan, and MF1 by ZEISS, which has none; the lens
    // results below rest on this.
    writelines(cat + "Lenses.1", {"Code,Material,Colour,Style,Design,Descrip,AR,Hard,Tint,UV,Index,"
                                  "Form,OM,Req,Manuf",
                                  "SV1,CR39,Clear,Single,,SV lens,1,1,1,1,1500,1,O,0,HOYA",
                                  "MF1,CR39,Clear,Vari,,MF lens,1,1,1,1,1500,4,O,0,ZEISS"});
    writelines(cat + "Frames.1", {framedetaildefn::maketitlestring(','),
                                  "FP,Plastic frame,50,18,BK,Black,PL",
                                  "FM,Metal frame,50,18,BK,Black,MT",
                                  "FS,Sun frame,50,18,BK,Black,MT,,,,,,,,,,,,,,,,,,,T"});
    addcustomer("100", "EU", "B1");
    addcustomer("101", "EU", "B2");
    addcustomer("102", "UK", "B1");
    addcustomer("103", "", "");
    set("EORIOriginHOYA", "Japan");
    set("EORIOriginNIKON", "Korea");
    set("EORICodeEUSpecMT", "900311:Metal spectacles");
  }
  // The customs object and the order data go before the module they work with, and the global is
  // cleared before dm is freed so that it does not dangle. The base class comes last because dm
  // was opened on its database.
  void TearDown() override {
    zycommondata.EORIData.reset();
    q.reset();
    QZRDataModule = nullptr;
    dm.reset();
    apptablestest::AppTablesTest::TearDown();
  }
  void set(const std::string& id, const std::string& value) {
    ASSERT_TRUE(getsettingsobj()->setid(id, value)) << id;
  }
  void addcustomer(const std::string& account, const std::string& area, const std::string& box) {
    tzycustomer& c = *getcustomerobj();
    c.cleardata();
    c.d.account = account;
    c.d.name = "Customer " + account;
    c.d.EORIArea = area;
    c.d.EORIBox = box;
    ASSERT_TRUE(c.adddata()) << c.lasterrmess();
    ASSERT_TRUE(c.forceflush());
  }
  TEoriobj& areas() {
    getcustomerobj()->loadall();
    e.generateareas(*q);
    return e;
  }
  // The current job of the data module.
  void job(const std::string& jobdata, const std::string& pricedata,
           const std::string& supplier = "") {
    dm->DBOrder->orderrec = tdborderrec{};
    dm->DBOrder->orderrec.Suppliercode = supplier;
    dm->DBJobs->jobsrec = tdbjobsrec{};
    dm->DBJobs->jobsrec.JobData = jobdata;
    dm->DBJobs->jobsrec.PriceData = pricedata;
  }
  // "class=jobs:value" for every totals line.
  std::string totals() {
    std::string out;
    if (!e.sales.gotofirst()) return out;
    do {
      std::string code, descrip;
      tsalesobj* s = nullptr;
      // In a do loop, continue goes to the condition, so a skipped entry still moves on to the
      // next one.
      if (!e.sales.readcurrent(code, descrip, s)) continue;
      char value[32];
      std::snprintf(value, sizeof value, "%.2f", s->anett);
      out += code + "=" + std::to_string(s->ajobs) + ":" + value + ";";
    } while (e.sales.gotonext());
    return out;
  }

  std::unique_ptr<TQZRDataModule> dm;
  std::unique_ptr<tQZRDatadefn> q;
  TEoriobj e;
};

TEST_F(Eori, AreasAndBoxesFromCustomers) {
  areas();
  EXPECT_EQ(e.arealist.Text(), "EU\r\nUK\r\n");
  // Accounts 100 and 101 share the area but not the box, so the area lists both while EU:B1 has
  // only 100.
  EXPECT_EQ(e.areanv.getvalue("EU"), "100;101");
  EXPECT_EQ(e.areanv.getvalue("UK"), "102");
  EXPECT_EQ(e.areabox.getvalue("EU:B1"), "100");
  EXPECT_EQ(e.areabox.getvalue("UK:B1"), "102");
  EXPECT_FALSE(e.areabox.namepresent(":"));
}

TEST_F(Eori, OriginsFromSettingsAndCatalogue) {
  areas();
  // The catalogue's manufacturers in order, then a setting of a manufacturer it lacks.
  EXPECT_EQ(e.manuforiginlist.Text(), "HOYA=Japan\r\nZEISS=\r\nNIKON=Korea\r\n");
  // ZEISS has no origin setting and gives the blank line in the middle.
  EXPECT_EQ(e.originlist.Text(), "Japan\r\n\r\nKorea\r\n");
  std::string o;
  e.getorigin("HOYA", o);
  EXPECT_EQ(o, "Japan");
  e.getorigin("OTHER", o);
  EXPECT_EQ(o, "");
}

TEST_F(Eori, NoOriginsGiveOneEmptyOrigin) {
  ASSERT_TRUE(getsettingsobj()->deleteid("EORIOriginNIKON"));
  ASSERT_TRUE(getsettingsobj()->deleteid("EORIOriginHOYA"));
  q->dataobj->filesfolder = layer->temp.mkdir("nocatalogue");
  areas();
  EXPECT_EQ(e.originlist.Count(), 1);
  EXPECT_EQ(e.originlist[0], "");
}

TEST_F(Eori, CommoditiesFromSettingsAndDefaults) {
  areas();
  struct Case {
    const char *area, *cls, *code, *descrip;
  } cases[] = {
      {"EU", "SpecMT", "900311", "Metal spectacles"},
      {"EU", "SpecPL", "SpecPL", "Plastic Frame Spectacle"},
      {"EU", "LensSVJapan", "LensSVJapan", "SV Lenses(Japan)"},
      {"UK", "LensMFKorea", "LensMFKorea", "MF Lenses(Korea)"},
      {"UK", "EmpFrPL", "EmpFrPL", "Plastic Frame Empty"},
      {"XX", "SpecPL", "", ""},
  };
  // A class with no setting uses its own name as the code and gets a default description. XX, an
  // area that no customer has, gives both empty.
  for (const Case& c : cases) {
    std::string descrip, code;
    e.findcommodity(c.area, c.cls, descrip, code);
    EXPECT_EQ(code, c.code) << c.area << c.cls;
    EXPECT_EQ(descrip, c.descrip) << c.area << c.cls;
  }
}

TEST_F(Eori, DefaultDescriptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"LensMFItaly", "MF Lenses(Italy)"}, {"LensSV", "SV Lenses"},
      {"SpecPL", "Plastic Frame Spectacle"}, {"Sunglass", "Sunglasses"},
      {"EmpFrPL", "Plastic Frame Empty"},   {"Clean", "Cleaner"},
      {"FrameParts", "Frame Parts"},        {"Other", ""}};
  for (const auto& [code, descrip] : cases) {
    // Filled beforehand, so that an unknown code is seen to clear the text.
    std::string text = "x";
    TEoriobj::finddescripforcode(code, text);
    EXPECT_EQ(text, descrip) << code;
  }
}

TEST_F(Eori, LensRule) {
  areas();
  struct Case {
    const char *name, *jobdata, *prices, *supplier, *expected;
  } cases[] = {
      {"two eyes", "OT=0\r\nLens=SV1;MF1\r\nSph=1.00;2.00\r\nCyl=;",
       "SV1:Lens:1:30:0:30::R|MF1:Lens:1:50:0:50::L|P1:Post:1:5:0:5::P", "",
       "LensMF=1:50.00;LensSVJapan=1:30.00;"},
      {"supplier origin", "OT=11\r\nLens=SV1;MF1\r\nSph=1.00;2.00\r\nCyl=;",
       "SV1:Lens:1:30:0:30::R|MF1:Lens:1:50:0:50::L", "HOYA    ACC",
       "LensMFJapan=1:50.00;LensSVJapan=1:30.00;"},
      {"one eye", "OT=0\r\nLens=SV1;\r\nSph=1.00;\r\nCyl=;",
       "SV1:Lens:1:30:0:30::R|X:Other:1:4:0:4::O|Y:Coat:1:6:0:6::", "",
       "LensSVJapan=1:36.00;"},
      {"list prices", "OT=0\r\nLens=MF1;MF1\r\nSph=;1.00\r\nCyl=-0.50;",
       "MF1:Lens:2:20:0:0::R|MF1:Lens:1:25:0:0::L", "", "LensMF=2:65.00;"},
      {"negative", "OT=0\r\nLens=SV1;\r\nSph=1.00;\r\nCyl=;", "SV1:Credit:1:-30:0:-30::R", "", ""},
      {"other type", "OT=51\r\nLens=SV1;\r\nSph=1.00;", "SV1:Lens:1:30:0:30::R", "", ""},
      {"codes in quotes, read as the job data reader reads them",
       "OT=0\r\nLens=\"SV1\";\"MF1\"\r\nSph=1.00;2.00\r\nCyl=;",
       "SV1:Lens:1:30:0:30::R|MF1:Lens:1:50:0:50::L|P1:Post:1:5:0:5::P", "",
       "LensMF=1:50.00;LensSVJapan=1:30.00;"},
  };
  // A lens goes to SV or MF with its maker's origin, so SV1 at 30 is LensSVJapan; with OT=11 and
  // HOYA as supplier both lenses get Japan. Post and Other lines are left out, while a coat is
  // added to the lens: 30 + 6 = 36. Where the last price is 0, list price times quantity counts: 2
  // x 20 + 25 = 65. A negative value and OT=51 leave no entry.
  for (const Case& c : cases) {
    e.clearsales();
    job(c.jobdata, c.prices, c.supplier);
    e.processjob(*q);
    EXPECT_EQ(totals(), c.expected) << c.name;
  }
}

TEST_F(Eori, SpectacleRuleTakesOutCaseClothAndCleaner) {
  areas();
  job("OT=1\r\nftypecode=1\r\nCase=C1\r\nCth=CT\r\nCln=", "L:Lenses:1:95:0:95::R|C1:Case:1:5:0:5::F|"
      "CT:Cloth:1:2:0:0::F|P:Post:1:3:0:3::P");
  e.processjob(*q);
  // Goods 100 less the case (5) and the cloth (its list price 2).
  EXPECT_EQ(totals(), "Case=1:5.00;Cloth=1:2.00;SpecMT=1:93.00;");
  e.clearsales();
  // OT=21 follows the same rule. With no case, cloth or cleaner the whole 80 stays with the
  // spectacles, and type code 6 falls under plastic.
  job("OT=21\r\nftypecode=6", "L:Lenses:1:80:0:80::R");
  e.processjob(*q);
  EXPECT_EQ(totals(), "SpecPL=1:80.00;");
}

TEST_F(Eori, WholesaleRuleByCategoryLeavesTheOrderAlone) {
  areas();
  q->inp.jobreference = "MINE";
  q->wholesalelist->Add("F,KEEP");
  // FP is plastic, and 2 at 10 make 20. GONE is not in the catalogue and falls under metal at its
  // list price, so EmpFrMT is 7 + 8 = 15 for two pieces. The sun frame goes to Sunglass, the lens
  // to FinLens and the blank to SemiFin, and the postage is left out.
  job("OT=31\r\nW0=F,FP,Plastic\r\nW1=F,GONE,Missing\r\nW2=F,FS,Sun\r\nW3=L,SV1,Lens\r\n"
      "W4=B,BL,Blank\r\nW5=P,POST,Post\r\nW6=F,FM,Metal",
      "FP:Frame:2:10:0:20:|GONE:Frame:1:7:0:0:|FS:Sun:1:30:0:30:|SV1:Lens:3:4:0:12:|"
      "BL:Blank:1:9:0:9:|POST:Post:1:5:0:5:|FM:Frame:1:8:0:8:");
  e.processjob(*q);
  EXPECT_EQ(totals(),
            "EmpFrMT=2:15.00;EmpFrPL=2:20.00;FinLens=3:12.00;SemiFin=1:9.00;Sunglass=1:30.00;");
  EXPECT_EQ(q->inp.jobreference, "MINE");
  EXPECT_EQ(q->wholesalelist->Text(), "F,KEEP\r\n");
}

TEST_F(Eori, OutputFieldsAndTotalsAccumulate) {
  areas();
  set("EORICodeEUCase", "4202|9:Case|bag");
  // areas() has loaded the commodities already, so the new setting needs this reload to be seen.
  e.loadcommodities();
  job("OT=1\r\nftypecode=1\r\nCase=C1", "L:Lenses:1:95:0:95::R|C1:Case:1:5:0:5::F");
  e.processjob(*q);
  e.processjob(*q);  // a second job adds to the same classes
  e.getcommoditycodes("EU");
  EXPECT_EQ(e.plinenostr, "1|2");
  // Fields are joined with |, so a code or description that holds one is put in quotes. Two jobs
  // of 100 with a case of 5 give 2 x 5 = 10 and 2 x 95 = 190, and the counts are padded to six
  // characters.
  EXPECT_EQ(e.pcodestr, "\"4202|9\"|900311");
  EXPECT_EQ(e.pdescripstr, "\"Case|bag\"|Metal spectacles");
  EXPECT_EQ(e.pnettstr, "10.00|190.00");
  EXPECT_EQ(e.pqtystr, "     2|     2");
  EXPECT_DOUBLE_EQ(e.totalnett, 200);
  EXPECT_EQ(e.totalqty, 4);
  e.clearsales();
  e.getcommoditycodes("EU");
  EXPECT_EQ(e.pcodestr, "");
  EXPECT_EQ(e.totalqty, 0);
}

TEST_F(Eori, Summary) {
  std::vector<std::string> logged;
  setsessionloghook([&](const std::string& line) { logged.push_back(line); });
  StringList summary;
  EXPECT_TRUE(TEoriobj::makeEoriSummary(StringList{"A", "B", "A"}, StringList{"one", "two", "uno"},
                                        &summary, StringList{"1", "2", "3"},
                                        StringList{"1.5", "2", "0.25"}));
  // A appears twice: the quantities 1 + 3 and the values 1.5 + 0.25 are added up, and the later
  // description wins.
  EXPECT_EQ(summary.Text(), "A=uno;4;1.75\r\nB=two;2;2.00\r\n");
  // A short list stops the walk with the lines done so far, and says where and why.
  EXPECT_FALSE(TEoriobj::makeEoriSummary(StringList{"C", "D"}, StringList{"c"}, &summary,
                                         StringList{"1", "1"}, StringList{"1", "1"}));
  // The summary is added to, not cleared, so A and B from the first call are still there.
  EXPECT_EQ(summary.Text(), "A=uno;4;1.75\r\nB=two;2;2.00\r\nC=c;1;1.00\r\n");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind("Customs summary stopped at line 2 of 2: ", 0), 0u) << logged[0];
  EXPECT_TRUE(TEoriobj::makeEoriSummary(StringList{"A"}, StringList{"a"}, nullptr, StringList{"1"},
                                        StringList{"1"}));
  // The hook holds a reference to logged, so it is removed before logged goes.
  setsessionloghook(nullptr);
}

TEST_F(Eori, CommonRecordLookup) {
  tzycustomer& c = *getcustomerobj();
  c.loadall();
  ASSERT_TRUE(c.Readcustomerdata("102"));
  job("OT=1\r\nftypecode=0", "L:Lenses:1:40:0:40::R");
  EXPECT_EQ(getEoriCommodity(*q, "EU"), "SpecPL");
  // Made by the first look-up and kept, so the second one adds 40 to the 40 already there.
  ASSERT_TRUE(zycommondata.EORIData);
  EXPECT_EQ(zycommondata.EORIData->arealist.Count(), 2);
  EXPECT_EQ(c.d.account, "102");  // the customer read again after the walk
  EXPECT_EQ(getEoriCommodity(*q, "EU"), "SpecPL");  // same object, totals go on
  EXPECT_EQ(zycommondata.EORIData->pnettstr, "80.00");
  zycommondata.done();  // frees the customs object with the rest
  EXPECT_FALSE(zycommondata.EORIData);
  // TearDown still reaches into the record, so it is set up again after done().
  zycommondata.init();
}

}  // namespace
