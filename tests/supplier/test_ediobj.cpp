// The supplier order-file object as the order-and-session object makes and frees it.
#include <gtest/gtest.h>

#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/scopedprovider.h"
#include "supplier/ediobj.h"

namespace {

TEST(EdiObject, NewObject) {
  TEDIobj edi;
  EXPECT_EQ(edi.edifilename, "");
  EXPECT_EQ(edi.errormessage, "");
  EXPECT_EQ(edi.aversionstr, "");
  // Zero is a real format number, so -1 marks that no format has been chosen yet.
  EXPECT_EQ(edi.Usefileformat, -1);
  EXPECT_FALSE(edi.MakeLocalfile);
}

int freedediobjs = 0;

TEST(EdiObject, TheOrderObjectOwnsOne) {
  installediobjhooks();
  // The real maker is copied before the next step replaces it, so the counting version can still
  // call it.
  auto made = providers().ediobj;
  freedediobjs = 0;
  {
    // release takes the object out of its first holder, leaving the new holder as the sole owner.
    // Without it, both holders would free the same object.
    platform::scopedprovider counting(providers().ediobj, std::function<heldobject<TEDIobj>()>([made] {
                                        return heldobject<TEDIobj>(made().release(), [](TEDIobj* obj) {
                                          ++freedediobjs;
                                          delete obj;
                                        });
                                      }));
    {
      tQZRDatadefn data;
      ASSERT_TRUE(data.ediobj != nullptr);
      EXPECT_EQ(data.ediobj->Usefileformat, -1);
    }
    // Checked after the inner block, when the order object has been destroyed. Zero would mean a
    // leak and two a double free.
    EXPECT_EQ(freedediobjs, 1);
  }
  // Takes away the maker installed above, so it does not stay in place for the tests that follow.
  providers().ediobj = nullptr;
}

// Kept outside the test because the freeing function below captures nothing.
std::vector<Tcalcsi*> freedcalcs;

TEST(EdiObject, CalculationObjectIsFreedWithItsOwnFunction) {
  // A calculation object is made by the calculation, with the function that frees it.
  freedcalcs.clear();
  // Just a recognisable address, borrowed from the list. It is compared and never read as a
  // Tcalcsi.
  auto* marker = reinterpret_cast<Tcalcsi*>(&freedcalcs);
  {
    tQZRDatadefn data;
    EXPECT_TRUE(data.SICalc == nullptr);
    data.SICalc = heldobject<Tcalcsi>(marker, [](Tcalcsi* calc) { freedcalcs.push_back(calc); });
  }
  EXPECT_EQ(freedcalcs, std::vector<Tcalcsi*>{marker});
}

TEST(EdiObject, CurrentOrderObject) {
  // Clears whatever an earlier test may have left, so the test starts without a current order.
  freeglobalqzrdata();
  EXPECT_EQ(currentdatadefn(), nullptr);
  createglobalqzrdata();
  EXPECT_EQ(currentdatadefn(), globalqzrdata);
  freeglobalqzrdata();
  EXPECT_EQ(currentdatadefn(), nullptr);
}

TEST(EdiObject, Extensions) {
  struct Case {
    int format;
    const char* labname;
    const char* username;
    const char* ext;
  };
  // Most numbers decide the extension alone, but 4 also looks at the lab name and 5 at the user
  // name. Numbers without an extension of their own, such as 206, fall back to .xfr.
  const Case cases[] = {
      {0, "", "", ".ediorder"}, {1, "", "", ".xfr"},        {2, "", "", ".rx"},
      {3, "", "", ".xfr"},      {4, "pentax lab", "", ".pentax"}, {4, "Lab", "", ".hoya"},
      {5, "", "", ".xml"},      {5, "", "a t12 user", ".T12"},  {6, "", "", ".RXE"},
      {7, "", "b2b", ".xml"},   {8, "", "", ".OPS"},        {9, "", "", ".xml"},
      {10, "", "", ".csv"},     {11, "", "", ".xml"},       {12, "", "", ".ou1"},
      {13, "", "", ".xml"},     {14, "", "", ".edi"},       {15, "", "", ".olo"},
      {16, "", "", ".csv"},     {17, "", "", ".csv"},       {18, "", "", ".xml"},
      {19, "", "", ".xml"},     {20, "", "", ".xml"},       {21, "", "", ".txt"},
      {22, "", "", ".t12"},     {23, "", "", ".boss"},      {24, "", "", ".xml"},
      {25, "", "", ".vca"},     {26, "", "", ".xml"},       {27, "", "", ".hkoorder"},
      {28, "", "", ".xml"},     {29, "", "", ".xfr"},       {50, "", "", ".xfr"},
      {51, "", "", ".json"},    {52, "", "", ".json"},      {99, "", "", ".xfr"},
      {206, "", "", ".xfr"},
  };
  usersessiondefn u;
  for (const auto& c : cases) {
    u.Labname = c.labname;
    u.UserName = c.username;
    EXPECT_EQ(edifileextension(c.format, u), c.ext) << c.format << " " << c.labname << c.username;
  }
}

}  // namespace
