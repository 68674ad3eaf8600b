// Purchase orders read from the real server for printing: item lines with and without a
// filter, several orders at once, the supplier and delivery blocks, and a whole order printed
// on the recording printer.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/zycommon.h"
#include "db/labconfigrec.h"
#include "inventory/purchasing/poprint.h"
#include "inventory/purchasing/poprintfile.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "tables/zypo.h"
#include "tests/tables/customertest.h"

namespace {

namespace fs = std::filesystem;

// Builds real order, item, supplier and customer tables and points the shared poprintsources() at
// them, so that Readpo, MakePrintfile and PrintPO find their data as the program would. Order 1001
// has a known supplier and delivery account; order 1002 has neither.
class POPrintDb : public customertest::CustomerTest {
 protected:
  void SetUp() override {
    customertest::CustomerTest::SetUp();
    open();
    customers->cleardata();
    // The account equals the delivery code of order 1001, which is what fills its delivery block.
    // That it also equals the order number has no bearing on the lookup.
    customers->d.account = "1001";
    customers->d.name = "Riverside Eyecare";
    customers->d.address1 = "4 Mill Lane";
    customers->d.town = "Easton";
    customers->d.postcode = "EA1 2BC";
    ASSERT_TRUE(customers->adddata()) << globaljarerror->errormess;

    h = std::make_unique<tzypoheader>();
    ASSERT_TRUE(h->createpoheadertable(*db));
    h->openprimary(dbname);
    i = std::make_unique<tzypoitem>();
    ASSERT_TRUE(i->createpoitemtable(*db));
    ASSERT_TRUE(i->openprimary(dbname));
    s = std::make_unique<tzyposupplier>();
    ASSERT_TRUE(s->createposuppliertable(*db));
    ASSERT_TRUE(s->openprimary(dbname));
    s->cleardata();
    // The supplier is stored in capitals while order 1001 names it "acme", so finding it depends
    // on a match that ignores case.
    s->d.posupp_code = "ACME";
    s->d.posupp_name = "Acme Lenses";
    s->d.poSupp_Currency = "EUR";
    s->d.poSupp_account = "AC-77";
    ASSERT_TRUE(s->adddata()) << globaljarerror->errormess;

    addpo(1001, "acme", "1001", {1, 2, 3});
    addpo(1002, "OTHER", "9999", {1});
    // Starting from empty sources keeps anything set earlier out of the test. The pointers set
    // next are borrowed: the fixture goes on owning the tables.
    poprintsources() = tpoprintsources{};
    poprintsources().headers = h.get();
    poprintsources().items = i.get();
    poprintsources().suppliers = s.get();
    poprintsources().customers = customers.get();
    poprintsources().lab = &lab;
    poprintsources().stockdescription = [](const std::string& code, std::string& d,
                                           std::string& p) {
      // For P1001-2 this gives "About P1001-2" and the order code "P1001".
      d = "About " + code;
      p = code.substr(0, 5);
    };
    lab.labname = "Northfield Optical";
  }
  void TearDown() override {
    // The shared sources hold plain pointers, so they are emptied before the tables go. The tables
    // in turn go before the base fixture whose database they were made on.
    poprintsources() = tpoprintsources{};
    h.reset();
    i.reset();
    s.reset();
    customertest::CustomerTest::TearDown();
  }
  // The line number doubles as the quantity, so the totals can be worked out from the list passed
  // in. It returns nothing because the fatal checks inside need a void function.
  void addpo(int ponum, const std::string& supplier, const std::string& delivery,
             const std::vector<int>& lines) {
    h->cleardata();
    h->d.ponum = std::to_string(ponum);
    h->d.posupplier = supplier;
    h->d.podelivery = delivery;
    h->d.postatus = u'A';
    ASSERT_TRUE(h->adddata()) << globaljarerror->errormess;
    for (int line : lines) {
      i->cleardata();
      i->d.ponum = ponum;
      i->d.lineno = line;
      i->d.item_prodcode = "P" + std::to_string(ponum) + "-" + std::to_string(line);
      // The colon is deliberate: it is also the separator of the item lines, and must not split
      // the description.
      i->d.item_descrip = "Item: " + std::to_string(line);
      i->d.item_qtyordered = line;
      i->d.item_cost = 2.5;
      ASSERT_TRUE(i->adddata()) << globaljarerror->errormess;
    }
  }
  // Takes the product code, field 3, from each item line and checks that the line has its 21
  // fields. The codes are sorted, so the tests do not depend on the order of the rows.
  static std::vector<std::string> codes(const StringList& lines) {
    std::vector<std::string> v;
    for (const std::string& l : lines) {
      StringList f;
      splitline(l, f, ':');
      EXPECT_EQ(f.Count(), 21) << l;
      v.push_back(f.Count() > 3 ? f[3] : "");
    }
    std::sort(v.begin(), v.end());
    return v;
  }
  // The header must be read before h->d is used; otherwise it would still hold the order that
  // addpo() added last.
  std::vector<std::string> printfile(int ponum) {
    StringList lines;
    EXPECT_TRUE(Readpo(ponum, lines));
    EXPECT_TRUE(h->readpoheader(ponum));
    const std::string name = layer->temp.path() + "po.txt";
    EXPECT_TRUE(MakePrintfile(h->d, lines, 30, name));
    StringList out;
    loadlist(out, name);
    return {out.begin(), out.end()};
  }
  static bool has(const std::vector<std::string>& v, const std::string& line) {
    return std::find(v.begin(), v.end(), line) != v.end();
  }

  std::unique_ptr<tzypoheader> h;
  std::unique_ptr<tzypoitem> i;
  std::unique_ptr<tzyposupplier> s;
  tlabconfigrec lab;
};

// The filter names line numbers: "2" leaves only the second item of order 1001. An order without
// items gives false and an empty list.
TEST_F(POPrintDb, Readpo) {
  struct Case {
    int ponum;
    StringList filter;
    bool found;
    std::vector<std::string> codes;
  } cases[] = {
      {1001, {}, true, {"P1001-1", "P1001-2", "P1001-3"}},
      {1001, {"2"}, true, {"P1001-2"}},
      {1002, {}, true, {"P1002-1"}},
      {1003, {}, false, {}},
  };
  for (const Case& c : cases) {
    StringList lines;
    // The old line must be gone after the call, also when nothing is found.
    lines.Add("stale");
    EXPECT_EQ(Readpo(c.ponum, lines, c.filter), c.found) << c.ponum;
    EXPECT_EQ(codes(lines), c.codes) << c.ponum;
  }
}

// The result is false even when lines were read, so here the list tells what was found. Empty
// entries among the numbers are skipped.
TEST_F(POPrintDb, ReadPOs) {
  StringList lines;
  EXPECT_FALSE(ReadPOs(StringList{"1001", "", "1002"}, lines));
  EXPECT_EQ(codes(lines), (std::vector<std::string>{"P1001-1", "P1001-2", "P1001-3", "P1002-1"}));
  // With the record emptied first, an empty one afterwards shows that a list of blanks sends no
  // statement at all.
  sent.clear();
  EXPECT_FALSE(ReadPOs(StringList{"", " "}, lines));
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_TRUE(sent.empty());
  // A number that is no number is still only a value.
  EXPECT_FALSE(ReadPOs(StringList{"1\" or \"1\"=\"1"}, lines));
  EXPECT_EQ(lines.Count(), 0);
}

TEST_F(POPrintDb, SupplierAndDeliveryBlocks) {
  const auto known = printfile(1001);
  EXPECT_TRUE(has(known, "Supplier=ACME"));
  EXPECT_TRUE(has(known, "Suppliername=Acme Lenses"));
  EXPECT_TRUE(has(known, "Suppliercurrency=" + currencysymbol("EUR")));
  EXPECT_TRUE(has(known, "SupplierAccount=AC-77"));
  EXPECT_TRUE(has(known, "DelName=Riverside Eyecare"));
  // The second address line was left empty, yet the town keeps its place as DelAdd3 and the
  // postcode as DelAdd4.
  EXPECT_TRUE(has(known, "DelAdd3=Easton"));
  EXPECT_TRUE(has(known, "DelAdd4=EA1 2BC"));
  EXPECT_TRUE(has(known, "Lineproddescrip=Item: 1|Item: 2|Item: 3"));
  // Quantities 1, 2 and 3 make 6, and 6 at 2.50 each make 15.00.
  EXPECT_TRUE(has(known, "Lasttotalqty=6"));
  EXPECT_TRUE(has(known, "Lasttotalcost=15.00"));

  const auto unknown = printfile(1002);
  for (const std::string& l : unknown) {
    // The plain "Delivery=" line may appear for an unknown account, but no other line starting
    // with "Del" may.
    EXPECT_NE(l.rfind("Del", 0) == 0 && l.rfind("Delivery", 0) != 0, true) << l;
    // With its "=", the prefix catches the supplier block and leaves "Suppliercode=" alone.
    EXPECT_NE(l.rfind("Supplier=", 0), 0u) << l;
  }
}

// Runs the whole path from order number to printer. The flag for deliveries picks the layout file,
// and the two layouts differ in their first word, so the drawn text shows which one was used.
TEST_F(POPrintDb, PrintPO) {
  auto p = std::make_unique<platform::RecordingPrinter>();
  p->queues = {{"Office_Laser", {"A4"}, {9}}};
  p->index = 0;
  // The printer layer takes over the object, so a plain pointer is kept to read the recording. It
  // is good until the previous layer is put back at the end.
  platform::RecordingPrinter* printer = p.get();
  auto previous = platform::setprinterlayer(std::move(p));
  const std::string layouts = datafoldercache + "layout_files/";
  fs::create_directories(layouts);
  savelist(StringList{"1:F:M:0:1:Office::", "2:Purchase <POnumber>::10:5:0:0::0:0:0:0:0:0:0:0:0"},
           layouts + "purchase.layoutdefs");
  savelist(StringList{"1:F:M:0:1:Office::", "2:Delivered <POnumber>::10:5:0:0::0:0:0:0:0:0:0:0:0"},
           layouts + "POdelivered.layoutdefs");
  struct Case {
    bool deliveries;
    std::string text;
  } cases[] = {{false, "Purchase 1001"}, {true, "Delivered 1001"}};
  for (const Case& c : cases) {
    printer->page.calls.clear();
    printer->calls.clear();
    EXPECT_TRUE(PrintPO(1001, c.deliveries, 30));
    // Exactly two calls, the begin and the end, mean one page; the check is fatal because both are
    // indexed next.
    ASSERT_EQ(printer->calls.size(), 2u);
    // Only the start of the file name is compared, as the rest of it is not fixed.
    EXPECT_EQ(printer->calls[0].rfind("begin:__TMPPO", 0), 0u);
    EXPECT_EQ(printer->calls[1], "end");
    bool drawn = false;
    for (const std::string& call : printer->page.calls)
      drawn |= call.size() >= c.text.size() &&
               call.compare(call.size() - c.text.size(), c.text.size(), c.text) == 0;
    EXPECT_TRUE(drawn) << c.text;
  }
  // The print file goes after the run, unless the program runs with DEBUG.
  auto tmpfiles = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(localfolder()))
      n += e.path().filename().string().rfind("__TMPPO", 0) == 0;
    return n;
  };
  EXPECT_EQ(tmpfiles(), 0);
  std::vector<std::string> args = platform::commandline();
  // The switch is added to the arguments already there, so the rest of the command line stays as
  // it was.
  args.push_back("DEBUG");
  platform::setcommandline(args);
  EXPECT_TRUE(PrintPO(1001, false, 30));
  EXPECT_EQ(tmpfiles(), 1);
  // An order that does not exist is reported as false.
  EXPECT_FALSE(PrintPO(1003, false, 30));
  (void)platform::setprinterlayer(std::move(previous));
}

}  // namespace
