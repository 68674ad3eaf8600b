/*
 * Carries KPI rows between a struct, a comma-delimited line and the database table. The column
 * table ties each column to its struct member and yields the CREATE TABLE text, while the line's
 * field order is spelled out in the encoder and again in the decoder, so a new field belongs in
 * all three. Loading a job's lines relies on the key format that is rebuilt before a write.
 */
#include "tables/zykpi.h"

#include "base/qzrconvert.h"
#include "base/qzrlines.h"
#include "platform/sqlhelpers.h"
#include "tables/zysqltext.h"

// ---- The row's text line ------------------------------------------------------------------------

void KPIDataDefn::clear() {
  *this = KPIDataDefn{};
  OrderType = -1;
  lineid = -1;
  Targetdays = -1;
}

std::string KPIDataDefn::encodeKPIdata() const {
  std::string line;
  for (const std::string& field :
       {Key1, JobID, inttotext(lineid), CustomerAccount, Entered, Sent, OperatorID,
        inttotext(OrderType), inttotext(Targetdays), LensMat, LensForm, LensCode, LensStyle,
        LensDesign, LensColour, inttotext(LensIndex), LensSource, Coat, Tint, UV, inttotext(Qty),
        FrameType, FrameCode, FrameDescrip, floattotext(TotalNett), JobSource})
    addfield(line, field, ',');
  return line;
}

// The -1 values set by clear() do not survive: a line that ends early leaves 0 in them.
void KPIDataDefn::decodeKPIdata(const std::string& s) {
  clear();
  StringList f;
  splitline(s, f, ',');
  int i = 0;
  // Fields are taken by position, so the statements below must keep encodeKPIdata's order;
  // dropping one shifts every later value into the wrong member.
  const auto next = [&] { return listitem(f, i++); };
  Key1 = next();
  JobID = next();
  lineid = texttoint(next());
  CustomerAccount = next();
  Entered = next();
  Sent = next();
  OperatorID = next();
  OrderType = texttoint(next());
  Targetdays = texttoint(next());
  LensMat = next();
  LensForm = next();
  LensCode = next();
  LensStyle = next();
  LensDesign = next();
  LensColour = next();
  LensIndex = texttoint(next());
  LensSource = next();
  Coat = next();
  Tint = next();
  UV = next();
  Qty = texttoint(next());
  FrameType = next();
  FrameCode = next();
  FrameDescrip = next();
  TotalNett = texttofloat(next());
  JobSource = next();
}


namespace sql = platform::sql;

bool tzykpi::createKPIDatatable(tMysqlJardatabase& db) {
  return createdescribed(db);
}

bool tzykpi::openprimary(const std::string& dbname) {
  bool result = opencolumn(dbname, 0);
  if (result && cds) cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  // With 25 columns the table is altered and reopened, and the key-only mode is set again. The
  // result tells whether the table opened, not whether the column was added.
  if (result && numberoffields() < currentcolumns) {
    altertable();
    close();
    result = opencolumn(dbname, 0);
    if (result && cds) cds->UpdateMode = platform::SqlWhereMode::KeyOnly;
  }
  return result;
}

bool tzykpi::altertable() {
  StringList columns;
  columns.Add("JobSource=VARCHAR(6) NULL DEFAULT NULL");
  return Addnewfield(columns, false);
}

// Lines of one job stay distinct only below 10000: 1 and 10001 both end in "-0001".
std::string tzykpi::makekey() { return d.JobID + "-" + fourdigits(d.lineid); }

void tzykpi::beforestore() { d.Key1 = makekey(); }

bool tzykpi::readdata() {
  const bool result = readrecord();
  mapfields();
  return result;
}

// The dash belongs to the prefix: ABC12 searches for "ABC12-", which finds ABC12-0001 but not
// ABC123-0001. No row order is requested.
bool tzykpi::loadjobdata(const std::string& ajobno) {
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `Key1` like " +
           sql::likeprefix(c, ajobno + "-");
  });
}

// Key1 must stay first, since openprimary opens on column 0. The number of entries must equal
// currentcolumns, or a newly created table would be taken for an old layout at each open.
const zytabledesc<KPIDataDefn> tzykpi::description{
    "kpidata",
    {{"Key1", sqlcharnotnull(16), &KPIDataDefn::Key1, zykey},
     {"JobID", sqlcharnull(12), &KPIDataDefn::JobID},
     {"LineId", sqltype("INT(5) NULL DEFAULT NULL"), &KPIDataDefn::lineid},
     {"CustomerAccount", sqlvarcharnull(10), &KPIDataDefn::CustomerAccount},
     {"Entered", sqlcharnull(12), &KPIDataDefn::Entered},
     {"Sent", sqlcharnull(12), &KPIDataDefn::Sent},
     {"OperatorID", sqlvarcharnull(10), &KPIDataDefn::OperatorID},
     {"OrderType", sqltype("INT(5) NULL DEFAULT NULL"), &KPIDataDefn::OrderType},
     {"Targetdays", sqltype("INT(5) NULL DEFAULT NULL"), &KPIDataDefn::Targetdays},
     {"Lensmat", sqlvarcharnull(50), &KPIDataDefn::LensMat},
     {"LensForm", sqlvarcharnull(20), &KPIDataDefn::LensForm},
     {"LensCode", sqlvarcharnull(30), &KPIDataDefn::LensCode},
     {"LensStyle", sqlvarcharnull(50), &KPIDataDefn::LensStyle},
     {"LensDesign", sqlvarcharnull(50), &KPIDataDefn::LensDesign},
     {"LensColour", sqlvarcharnull(50), &KPIDataDefn::LensColour},
     {"LensIndex", sqltype("INT(5) NULL DEFAULT NULL"), &KPIDataDefn::LensIndex},
     {"LensSource", sqlvarcharnull(50), &KPIDataDefn::LensSource},
     {"Coat", sqlvarcharnull(50), &KPIDataDefn::Coat},
     {"Tint", sqlvarcharnull(50), &KPIDataDefn::Tint},
     {"UV", sqlvarcharnull(50), &KPIDataDefn::UV},
     {"Qty", sqltype("INT(5) NULL DEFAULT NULL"), &KPIDataDefn::Qty},
     {"FrameType", sqlvarcharnull(30), &KPIDataDefn::FrameType},
     {"FrameCode", sqlvarcharnull(30), &KPIDataDefn::FrameCode},
     {"FrameDescrip", sqlvarcharnull(50), &KPIDataDefn::FrameDescrip},
     {"TotalNett", sqltype("FLOAT NULL DEFAULT NULL"), &KPIDataDefn::TotalNett},
     {"JobSource", sqlcharnull(10), &KPIDataDefn::JobSource}}};
// Must stay below description: statics of one source file are initialised in order of definition,
// and this one reads it.
const std::string tzykpi::createsql = description.createtext();
