// A catalogue object over temporary folders, with the line delimiters put back to "," and a
// hand-written lens line builder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "tests/catalogue/catalogtestfiles.h"

namespace cataloguetest {

inline const std::string kLensHeader =
    "Code,Material,Colour,Style,Design,Description,AR,Hard,Tint,UV,Index,Form,O/M,Coat Reqd.,"
    "Source,Min.Ht.,Abbe,Density,Frame,Apps";
inline const std::string kRangeHeader = "Code,Dia,Type,LowAdd1,UppAdd1,LowAdd2,UppAdd2";
inline const std::string kTreatHeader = "Code,Description,Type,Brand";
inline const std::string kFrameHeader = "Code,Descrip,Eye,Dbl";

// The defaults describe an ordinary single vision lens, so a test names only the fields it cares
// about.
struct lensfields {
  std::string code = "", material = "CR39", colour = "Clear", style = "Single Vision", design = "",
                    descrip = "Lens", ar = "HMC", hard = "HC", tint = "0", uv = "0", frame = "",
                    apps = "";
};

// Joins the fields in the column order of kLensHeader. The columns from Index to Source are fixed,
// and the three after them (Min.Ht., Abbe, Density) stay empty. Fields are not quoted, so a comma
// inside one would shift the columns behind it.
inline std::string lens(const lensfields& f) {
  return f.code + "," + f.material + "," + f.colour + "," + f.style + "," + f.design + "," +
         f.descrip + "," + f.ar + "," + f.hard + "," + f.tint + "," + f.uv +
         ",1500,1,O,0,Acme,,,," + f.frame + "," + f.apps;
}

class CatalogueObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // The delimiters are globals, so a value left by an earlier test would otherwise change how
    // the lines here are split.
    for (char* c : {&lensdelimiter, &treatdelimiter, &combidelimiter, &framedelimiter,
                    &frameshapedelimiter, &rangesdelimiter, &restrictdelimiter,
                    &glazesettingdelimiter, &pricedelimiter, &techdelimiter})
      *c = ',';
    d.filesfolder = t.shared;
  }
  // Declared before d, so the folders are deleted only after the catalogue object is gone.
  tcatalogfolders t;
  tdataobj d;
};

}  // namespace cataloguetest
