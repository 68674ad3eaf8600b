// The voucher object through the data application object on the real server: the import of
// the voucher file with 21 columns and with a wrong count, its archive and the archive's
// clean-up, lens and coating matching, dates and order slots, the account restriction,
// package rules, a second group changed between two vouchers and every error message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/dataobj.h"
#include "catalogue/lensdetail.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "platform/userprompt.h"
#include "services/priceline.h"
#include "services/zyvoucher.h"
#include "tests/tables/apptablestest.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Voucher lines are written as a CSV file, imported into the vouchers table when the application
// opens the voucher group, and then loaded by code into the voucher object. Its checks for lenses,
// dates, customer and package leave their outcome in ValidVoucher and Vouchererr, and Errormessage
// turns the error number into text. The file has to exist before the group is opened, and product
// rows have to be inserted before it is reopened. Tests that run several cases on one object call
// Clear and load the rules again before each case.
const char* voucherheader =
    "Voucher,Actiontype,Supplier,Products1,Products2,Offerpc,Offervalue,Pricelist,Start,End,"
    "Account,Order1,Order2,Value1,Value2,Vouchervalue,EarlierOrder,Credit1,Credit2,SalesCode,"
    "Extras\r\n";

// A voucher line of 21 fields.
std::string voucher(const std::string& code, const std::string& action, const std::string& p1,
                    const std::string& p2, const std::string& start = "",
                    const std::string& end = "", const std::string& account = "",
                    int order1 = 0, int order2 = 0) {
  // Thirteen fields up to Order2 and eight fixed ones after it make the 21 columns the import
  // demands. Nothing is quoted, so a comma inside an argument would shift the columns.
  return code + "," + action + ",SUP," + p1 + "," + p2 + ",0,0,," + start + "," + end + "," +
         account + "," + std::to_string(order1) + "," + std::to_string(order2) +
         ",0,0,0,,0,0,,\r\n";
}

void settime(const std::string& file, platform::TDateTime local) {
  const std::time_t t = std::chrono::system_clock::to_time_t(platform::localtotimepoint(local));
  // The first entry is the access time and the second the modification time; both get the same
  // value.
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), ts, 0), 0);
}

class VoucherObj : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    // The prompt is in place before the application opens, so messages are recorded in
    // prompt.calls, where the tests can count them.
    platform::setuserprompt(&prompt);
    openapp();
    zyfilesfolder = layer->temp.mkdir("files");
  }
  void TearDown() override {
    // The prompt is a member of the fixture, so the global pointer is cleared before the member is
    // destroyed.
    platform::setuserprompt(nullptr);
    apptablestest::AppTablesTest::TearDown();
  }
  void writevouchers(const std::string& text) { layer->temp.write("files/vouchers/vouchers.csv", text); }
  tVoucherObj& open() {
    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(app->CheckVoucheropen("ann"));
    EXPECT_NE(app->Vouchobj.get(), nullptr);
    return *app->Vouchobj;
  }
  // The products, then the group opened again so that its tables hold them.
  tVoucherObj& reopen(const std::vector<std::vector<std::string>>& products) {
    for (const auto& p : products)
      conn.Execute("INSERT INTO voucher_products VALUES (" + q(p[0]) + "," + q(p[1]) + "," +
                   q(p[2]) + "," + q(p[3]) + ")");
    // Closing discards the voucher object, so a reference from an earlier open() must not be used
    // again; callers take the one returned here.
    app->CloseVouchertables();
    return open();
  }
  void order(const char* right, const char* left, const char* rcoat = "", const char* lcoat = "") {
    qzr.inp.rlenscode = right;
    qzr.inp.llenscode = left;
    qzr.inp.rcoatcode = rcoat;
    qzr.inp.lcoatcode = lcoat;
  }
  platform::ScriptedPrompt prompt;
  tQZRDatadefn qzr;
};

TEST_F(VoucherObj, ImportArchiveAndCleanUp) {
  writevouchers(std::string(voucherheader) + voucher("SPRING25", "2", "G1", "") +
                voucher("ALL1", "2", "*ORDER", ""));
  const std::string arc = zyfilesfolder + "vouchers/Voucherarc/";
  layer->temp.write("files/vouchers/Voucherarc/old.csv", "x");
  layer->temp.write("files/vouchers/Voucherarc/recent.csv", "x");
  // Against a clock of 1 January 2025 this file is four months old and the other one month, so the
  // clean-up limit lies somewhere between the two.
  settime(arc + "old.csv", platform::encodedatetime(2024, 9, 1, 12, 0, 0));
  settime(arc + "recent.csv", platform::encodedatetime(2024, 12, 1, 12, 0, 0));
  tVoucherObj& v = open();
  EXPECT_TRUE(v.Voucheropened && app->Voucheropened);
  EXPECT_EQ(one("SELECT GROUP_CONCAT(Voucher ORDER BY Voucher) FROM vouchers"), "ALL1,SPRING25");
  EXPECT_FALSE(fs::exists(zyfilesfolder + "vouchers/vouchers.csv"));
  // The archive name carries the clock as year, month, day, hour, minute and second. Moving the
  // clock on by one second below gives the second archive a name of its own.
  EXPECT_TRUE(fs::exists(arc + "vouchers_250101120000.csv"));
  EXPECT_FALSE(fs::exists(arc + "old.csv"));
  EXPECT_TRUE(fs::exists(arc + "recent.csv"));
  EXPECT_TRUE(prompt.calls.empty());

  // A file of 20 columns is archived without being loaded.
  layer->advance(1);
  writevouchers("A,B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T\r\nX1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,"
                "15,16,17,18,19\r\n");
  // The group is already open, so the import is called directly instead of through open().
  v.AutoImportVoucher("");
  ASSERT_EQ(prompt.calls.size(), 1u);
  EXPECT_EQ(prompt.calls[0].text, "Incorrect number of columns");
  // The refused file leaves the two vouchers of the first import in place.
  EXPECT_EQ(count("vouchers"), 2);
  EXPECT_TRUE(fs::exists(arc + "vouchers_250101120001.csv"));
  // An empty file stays where it is.
  writevouchers("");
  v.AutoImportVoucher("");
  EXPECT_EQ(prompt.calls.back().text, "Cannot load " + zyfilesfolder + "vouchers/vouchers.csv");
  EXPECT_TRUE(fs::exists(zyfilesfolder + "vouchers/vouchers.csv"));
}

TEST_F(VoucherObj, LensesAndCoatings) {
  writevouchers(std::string(voucherheader) + voucher("ALL1", "2", "*ORDER", "") +
                voucher("LENS1", "2", "G1", "") + voucher("LENS3", "3", "G1", ""));
  open();
  tVoucherObj& v = reopen({{"G1", "SV15", "", ""},
                           {"G1", "D:Progressive", "", ""},
                           {"G1", "SV16", "", "AR7"},
                           {"G1", "AR7", "", ""}});
  // A voucher for *ORDER is not tied to products: the unknown lens XX stays valid and the lens to
  // price is left untouched.
  v.LoadVoucherrules("ALL1");
  EXPECT_TRUE(v.ValidVoucher);
  v.RLenstoprice = "keep";
  order("XX", "XX");
  v.CheckLenses(qzr);
  EXPECT_TRUE(v.ValidVoucher);
  EXPECT_EQ(v.RLenstoprice, "keep");

  v.LoadVoucherrules("LENS1");
  // Entries keep their prefix in the list, so D:Progressive can be told from a lens code when the
  // order is matched.
  EXPECT_EQ(v.products1.Lines(), (Lines{"SV15", "D:Progressive", "SV16", "AR7"}));
  qzr.dataobj->LLensdata->incode = "VF1";
  // VF1 is not in the group by code, so the second case passes for the left eye only through this
  // design.
  qzr.dataobj->LLensdata->indesign = "progressive";  // any letter case
  qzr.dataobj->RLensData->incode = "SV16";
  // Coating AR7 is listed in its own right and is also the condition of SV16. SV16 with AR1
  // therefore fails with error 1 and nothing to price, while SV16 with AR7 prices both lens and
  // coating.
  const struct {
    const char* right;
    const char* left;
    const char* rcoat;
    bool valid;
    int err;
    const char* rprice;
    const char* lprice;
    const char* rcoatprice;
  } cases[] = {
      {"SV15", "SV15", "AR7", true, 0, "SV15", "SV15", "AR7"},  // the same lens: copied
      {"SV15", "VF1", "", true, 0, "SV15", "VF1", ""},          // a design entry
      {"SV16", "", "AR1", false, 1, "", "", ""},                // its coating is not on the order
      {"SV16", "", "AR7", true, 0, "SV16", "", "AR7"},
      {"XX1", "", "", false, 1, "", "", ""},
  };
  for (const auto& k : cases) {
    // Clearing and loading again gives each case a fresh start: SV16 with AR1 ends in error 1, and
    // the case after it must end in 0.
    v.Clear();
    v.LoadVoucherrules("LENS1");
    order(k.right, k.left, k.rcoat, k.rcoat);
    v.CheckLenses(qzr);
    EXPECT_EQ(v.ValidVoucher, k.valid) << k.right << k.left << k.rcoat;
    EXPECT_EQ(v.Vouchererr, k.err) << k.right << k.left << k.rcoat;
    EXPECT_EQ(v.RLenstoprice, k.rprice) << k.right << k.left;
    EXPECT_EQ(v.LLenstoprice, k.lprice) << k.right << k.left;
    EXPECT_EQ(v.RCoattoprice, k.rcoatprice) << k.right << k.left;
  }
  std::string text;
  // The message belongs to the last case, XX1, which left error 1 behind, so a new case added at
  // the end could change it.
  v.Errormessage(text);
  EXPECT_EQ(text, "Invalid Product");
}

TEST_F(VoucherObj, DatesSlotsAndAccounts) {
  // The clock stands at 1 January 2025.
  writevouchers(std::string(voucherheader) + voucher("TODAY", "2", "*ORDER", "", "250101", "250101") +
                voucher("OLD", "2", "*ORDER", "", "", "241231") +
                voucher("LATER", "2", "*ORDER", "", "250102", "") +
                voucher("ACC", "2", "*ORDER", "", "", "", "C100") +
                voucher("LETTERS", "2", "*ORDER", "", "", "", "ABC") +
                voucher("ZERO", "2", "*ORDER", "", "", "", "0") +
                voucher("AGAIN", "2", "*ORDER", "", "", "", "", -1));
  tVoucherObj& v = open();
  // Start and end days are both inclusive: TODAY runs from 250101 to 250101 and passes on that
  // day. OLD ended the day before and LATER starts the day after. With an amended job number of
  // 123, TODAY is refused as used, but AGAIN passes because its Order1 is -1.
  const struct {
    const char* code;
    std::int64_t amend;
    int err;
  } dates[] = {{"TODAY", 0, 0}, {"OLD", 0, 2}, {"LATER", 0, 5}, {"TODAY", 123, 4}, {"AGAIN", 123, 0}};
  for (const auto& k : dates) {
    v.Clear();
    v.LoadVoucherrules(k.code);
    // Checkdates takes no arguments, so the product slot and the amended job have to be set on the
    // object first, and after Clear.
    v.UseFirstProduct = true;
    v.AmendJobnum = k.amend;
    v.Checkdates();
    EXPECT_EQ(v.Vouchererr, k.err) << k.code << k.amend;
    EXPECT_EQ(v.ValidVoucher, k.err == 0) << k.code;
  }
  // The match ignores letter case and trailing blanks, so "c100 " fits C100. An account of 0
  // restricts nothing, just like an empty one.
  const struct {
    const char* code;
    const char* customer;
    bool valid;
  } accounts[] = {{"ACC", "c100 ", true},      {"ACC", "C200", false}, {"LETTERS", "C200", false},
                  {"LETTERS", "abc", true},    {"ZERO", "C200", true}, {"TODAY", "C200", true}};
  for (const auto& k : accounts) {
    v.Clear();
    v.LoadVoucherrules(k.code);
    qzr.inp.cusno = k.customer;
    v.CheckCustomer(qzr);
    EXPECT_EQ(v.ValidVoucher, k.valid) << k.code << k.customer;
    EXPECT_EQ(v.Vouchererr, k.valid ? 0 : 3) << k.code << k.customer;
  }
  std::string text;
  v.Errormessage(text);
  // The last customer case was valid, so error 0 gives an empty text.
  EXPECT_EQ(text, "");
  // An error number without a text of its own, here 13, comes back as the number itself.
  for (const auto& [err, message] :
       {std::pair{2, "Voucher Expired"}, {3, "Voucher assigned to another account"},
        {4, "Voucher already used"}, {5, "Voucher not ready for use"},
        {11, "Voucher not valid for this package"}, {12, "Voucher is for package orders"},
        {13, "13"}}) {
    v.Vouchererr = err;
    v.Errormessage(text);
    EXPECT_EQ(text, message);
  }
  v.Setfirstmissing();
  EXPECT_EQ(v.Vouchererr, 6);
  v.SetWrongIndex();
  v.Errormessage(text);
  EXPECT_EQ(text, "Lens on first order is a lower index");
  EXPECT_FALSE(v.ValidVoucher);
}

TEST_F(VoucherObj, PackagesAndTheSecondGroup) {
  writevouchers(std::string(voucherheader) + voucher("PACK", "2", "PK", "") +
                voucher("ONE", "2", "G1", "") + voucher("TWO", "2", "G1", "G2"));
  open();
  tVoucherObj& v = reopen({{"PK", "P:PK1", "", ""}, {"G1", "SV15", "ALT15", ""}, {"G2", "SV20", "", ""}});
  v.LoadVoucherrules("PACK");
  // The entry P:PK1 in the product group is what makes this a package voucher.
  EXPECT_TRUE(v.PackageVoucher);
  // Builds an encoded price line of quantity 1, the form in which CheckPackage receives the
  // order's prices.
  auto line = [](const char* code, char eye) {
    pricelinedefn p;
    p.acode = code;
    p.aquant = 1;
    p.eyechar = eye;
    return p.pricelineencode();
  };
  // An order without price lines passes. Package PK2 is not in the group and gives 11; a lens line
  // with no package beside it gives 12.
  const struct {
    Lines prices;
    bool valid;
    int err;
  } cases[] = {{{}, true, 0},
               {{line("PK1", 'V'), line("SV15", 'R')}, true, 0},
               {{line("PK2", 'V'), line("SV15", 'R')}, false, 11},
               {{line("SV15", 'R')}, false, 12}};
  for (const auto& k : cases) {
    v.Clear();
    v.LoadVoucherrules("PACK");
    StringList prices;
    for (const std::string& p : k.prices) prices.Add(p);
    v.CheckPackage(prices);
    EXPECT_EQ(v.ValidVoucher, k.valid) << k.prices.size();
    EXPECT_EQ(v.Vouchererr, k.err) << k.prices.size();
  }
  // The lists follow both groups: the same first group with another second one reloads them.
  v.LoadVoucherrules("ONE");
  // ONE names no second group, so products2 holds only the alternative from the third column of
  // G1's row.
  EXPECT_EQ(v.products2.Lines(), (Lines{"ALT15"}));
  v.LoadVoucherrules("TWO");
  EXPECT_EQ(v.products1.Lines(), (Lines{"SV15"}));
  // The second group's own product comes first and the first group's alternative is added after
  // it.
  EXPECT_EQ(v.products2.Lines(), (Lines{"SV20", "ALT15"}));
  app->CloseVouchertables();
  EXPECT_FALSE(app->Voucheropened);
  // From here v refers to a discarded object, so the remaining checks go through app and the
  // global getter.
  EXPECT_EQ(app->Vouchobj.get(), nullptr);
  EXPECT_EQ(getvouchertableobj(), nullptr);
}

}  // namespace
