// Catalogue descriptions of inventory codes.
#include <gtest/gtest.h>

#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "inventory/zyinventory.h"
#include "tests/catalogue/catalogtestfiles.h"

namespace {

// Looks up the description of a lens or blank in a catalogue file by the product code inside the
// inventory code. One file holds both kinds here, and an unlisted product or an unknown prefix
// gives an empty text.
TEST(Descriptions, LensAndBlankCodesTakeTheCatalogueDescription) {
  // The delimiters are globals, so each is set to the comma used in the rows below before the file
  // is read.
  for (char* c : {&lensdelimiter, &treatdelimiter, &framedelimiter, &frameshapedelimiter,
                  &rangesdelimiter, &restrictdelimiter, &pricedelimiter, &pretintdelimiter,
                  &contactlensdelimiter, &techdelimiter, &glazesettingdelimiter})
    *c = ',';
  tcatalogfolders t;
  tdataobj d;
  d.filesfolder = t.shared;
  tcatalogfolders::write(t.shared + "Lenses.1",
                         {"Code,Material,Colour,Style,Design,Description",
                          "ABC,CR39,Clear,SV,Stock,Single vision ABC",
                          "SF1,CR39,Clear,SF,Blank,Blank SF1"});
  tInvenObj e(nullptr);
  EXPECT_EQ(e.findproductdescrip("L-ABC65+00.75+00.50", d), "Single vision ABC");
  EXPECT_EQ(e.findproductdescrip("S-SF170+04.00+02.00B", d), "Blank SF1");
  EXPECT_EQ(e.findproductdescrip("L-XYZ65+00.75+00.50", d), "");
  EXPECT_EQ(e.findproductdescrip("X-123", d), "");
}

}  // namespace
