// Orders and record sets for the job data tests, written from the job data key table and the
// OMA record format (TRCFMT followed by R records of ten radii each).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "base/QZRLib.h"
#include "order/qzrdatadefn.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

namespace jobfixtures {

// An even trace of n radii around an ellipse with half axes ha and hb (1/100 mm).
inline std::vector<int> ellipse(int n, int ha, int hb) {
  std::vector<int> r;
  for (int i = 0; i < n; ++i) {
    const double t = 2.0 * 3.14159265358979323846 * i / n;
    const double c = std::cos(t), s = std::sin(t);
    r.push_back(static_cast<int>(std::lround(1.0 / std::sqrt(c * c / (double(ha) * ha) + s * s / (double(hb) * hb)))));
  }
  return r;
}

// A right-eye OMA trace record set with the given extra records, lines ending in CR LF.
inline std::string omatrace(const std::vector<int>& radii, const std::vector<std::string>& extra) {
  std::string s = "JOB=1\r\nTRCFMT=1;" + std::to_string(radii.size()) + ";E;R;F\r\n";
  for (std::size_t i = 0; i < radii.size(); i += 10) {
    s += "R=";
    for (std::size_t k = i; k < radii.size() && k < i + 10; ++k) s += (k > i ? ";" : "") + std::to_string(radii[k]);
    s += "\r\n";
  }
  for (const auto& e : extra) s += e + "\r\n";
  return s;
}

// A trace of n radii loaded from its plain radii text.
inline void loadtrace(tradiilist& t, const std::vector<int>& radii) {
  std::string s;
  for (std::size_t i = 0; i < radii.size(); ++i) s += (i ? ";" : "") + std::to_string(radii[i]);
  t.clear();
  t.loadfromradiistr(s);
}

// A glazed order for both eyes with a traced frame.
inline void fillorder(tQZRDatadefn& q) {
  tInputdefn& i = q.inp;
  q.Usersessiondata->UserAccount = "U1";
  q.Usersessiondata->Labname = "North Lab";
  q.Usersessiondata->LoginUser = "anna";
  i.cusno = "C100";
  i.jobreference = "R1";
  i.CustReference = "Mrs Smith";
  i.CustAccount = "A9";
  i.CustContract = "K1";
  i.jobtray = "T5";
  i.ordertypecode = "1";
  i.EntryOperator = "op";
  i.VersionID = "V2";
  i.Salesman = "S1";
  i.overdisc = "5";
  i.framea = "52";
  i.frameb = "30";
  i.framedbl = "18";
  i.shapesource = "2";
  i.Shapeselected = 99;
  i.frameactioncode = "1";
  i.frametype = "Metal";
  i.frametypecode = 1;
  i.polish = "1";
  i.bevelcode = "1";
  i.QZRbevelcode = "1";
  i.bevelincline = true;
  i.bevelT = true;
  i.framename = "Aviator";
  i.rlenscode = i.llenscode = "SV15";
  i.rlensdescrip = i.llensdescrip = "SV 1.5";
  i.rlensform = i.llensform = 1;
  i.rrefindex = i.lrefindex = 1500;
  i.rlensmat = 'P';
  i.rcoatcode = i.lcoatcode = "HC";
  i.rcoatdescrip = i.lcoatdescrip = "Hard coat";
  i.rtintcode = i.ltintcode = "BR";
  i.rtintdescrip = i.ltintdescrip = "Brown";
  i.rusertintdescrip = i.lusertintdescrip = "Brown";
  i.ruvcode = i.luvcode = "UV4";
  i.ruvdescrip = i.luvdescrip = "UV 400";
  i.rphysicaldia = i.lphysicaldia = "70";
  i.rcatdia = i.lcatdia = 70;
  i.rsph = "-1.00";
  i.lsph = "-1.25";
  i.rcyl = "-0.50";
  i.raxis = "90";
  i.rhprism = "1.00";
  i.rhprismdir = "IN";
  i.rsprism = "1.00";
  i.rsprismbase = "0";
  i.rpd = "32.00";
  i.lpd = "31.50";
  i.rht = i.lht = "22.00";
  i.rboxht = i.lboxht = "22.00";
  i.rhtdircode = i.lhtdircode = 1;
  i.rcent = i.lcent = "2.0";
  i.redge = i.ledge = "1.5";
  i.rreqedge = i.lreqedge = "1.5";
  i.urgentrequest = true;
  i.ExpressDelivery = true;
  i.ExpressDeliverycode = "2";
  i.Markingstr = "XY7";
  i.specins = "Handle with care";
  i.Shipto = "Shop";
  i.WantedDate = "240310";
  i.tracefilename = "/inbox/traces/job1.oma";
  i.privatedatastr = "A=1|B=2";
  q.DelAddress.FirstName = "Ann";
  q.DelAddress.Town = "Leeds";
  q.InvAddress.email = "a@b.example";
  q.omafile->omastr = omatrace(ellipse(36, 2617, 1506), {"DBL=18.00"});
  q.omafile->omastrtolist();
  loadtrace(*q.inpshapelist, ellipse(36, 2617, 1506));
  q.inpshapelist->dbl = 1800;
}

// The lines of a list.
inline std::vector<std::string> lines(const StringList& t) { return t.Lines(); }

}  // namespace jobfixtures
