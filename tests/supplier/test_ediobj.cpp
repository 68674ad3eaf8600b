// The supplier order-file object as the order-and-session object makes and frees it.
#include <gtest/gtest.h>

#include "order/qzrdatadefn.h"
#include "supplier/ediobj.h"

namespace {

TEST(EdiObject, NewObject) {
  TEDIobj edi;
  EXPECT_EQ(edi.edifilename, "");
  EXPECT_EQ(edi.errormessage, "");
  EXPECT_EQ(edi.aversionstr, "");
  EXPECT_EQ(edi.Usefileformat, -1);
  EXPECT_FALSE(edi.MakeLocalfile);
}

TEST(EdiObject, TheOrderObjectOwnsOne) {
  installediobjhooks();
  int freed = 0;
  auto done = qzrlaterobjects().doneediobj;
  qzrlaterobjects().doneediobj = [&](TEDIobj* obj) {
    ++freed;
    done(obj);
  };
  {
    tQZRDatadefn data;
    ASSERT_NE(data.ediobj, nullptr);
    EXPECT_EQ(data.ediobj->Usefileformat, -1);
  }
  EXPECT_EQ(freed, 1);
  qzrlaterobjects() = {};
}

TEST(EdiObject, CalculationObjectIsFreedThroughItsHook) {
  // A calculation object is made by the calculation; the object frees what it was given.
  std::vector<Tcalcsi*> freed;
  qzrlaterobjects().freecalcsi = [&](Tcalcsi* calc) { freed.push_back(calc); };
  auto* marker = reinterpret_cast<Tcalcsi*>(&freed);
  {
    tQZRDatadefn data;
    EXPECT_EQ(data.SICalc, nullptr);
    data.SICalc = marker;
  }
  EXPECT_EQ(freed, std::vector<Tcalcsi*>{marker});
  qzrlaterobjects() = {};
}

}  // namespace
