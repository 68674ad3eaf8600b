// The trace point list: one frame trace as radii at angles around the shape's centre, with the
// same points as x and y, the box measures, the trace format text, the frame data of its record
// set, error flags raised while reading and drawing options.
//
// Points are held as numbers: the angle in degrees as its point text reads back (three
// decimals) and the radius in 1/100 mm. The point text, 12 characters, is made when asked for:
// the angle "%7.3f" (with ".") in characters 1-7 and the radius right-aligned in characters
// 8-12, so "  0.000 2500" is 25.00 mm at 0 degrees; a radius of more than five characters makes
// the text longer and is kept whole. Sorting is in the order of those texts, which is angle
// order. xlist and ylist hold x and y in the same way.
// Units: 1/100 mm and degrees counter-clockwise from the right of the shape.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/qzrtypes.h"
#include "traces/trcfmt.h"

// Colours are 0x00BBGGRR.
using tracecolor = std::uint32_t;

// Value meaning "not given" for front curve and tilt.
constexpr int notgiven = 999999;

// Largest magnitude of a radius (or Z value) a trace holds, in 1/100 mm: with it every measure
// made of the points (x, y, box, ED, circumference) stays within 32 bits.
constexpr int maxtracevalue = 99999999;

// One point of a trace list: an angle in degrees and a value in 1/100 mm (a radius, or an x or
// y). Entries of xlist and ylist made by addxlist and addylist have no angle (NaN); their text
// starts with seven blanks.
struct tracepoint {
  double angle = 0;
  int value = 0;
  bool hasangle() const { return angle == angle; }
  // The angle as arithmetic reads it: 0 when there is none.
  double readangle() const { return hasangle() ? angle : 0.0; }
};

// A list of trace points held as numbers. The text of a point is made only when asked for
// (operator[], Lines); texts given to Add and Put are read the way a point text is read back.
class tracepointlist {
 public:
  static constexpr double noangle = std::numeric_limits<double>::quiet_NaN();

  int Count() const noexcept { return static_cast<int>(points_.size()); }
  bool empty() const noexcept { return points_.empty(); }
  void Clear() noexcept {
    points_.clear();
    changed();
  }
  void reserve(int n) { points_.reserve(n > 0 ? static_cast<std::size_t>(n) : 0); }

  // ---- Numbers ------------------------------------------------------------------------------
  const std::vector<tracepoint>& points() const noexcept { return points_; }
  // An index outside the list throws std::out_of_range, as a string list's does.
  const tracepoint& point(int i) const { return points_[checked(i)]; }
  int value(int i) const { return points_[checked(i)].value; }
  double angle(int i) const { return points_[checked(i)].readangle(); }
  // Appends a point whose angle is already in its read-back form (see readbackangle).
  void add(double angle, int value) {
    points_.push_back({angle, value});
    changed();
  }
  void addvalue(int value) { add(noangle, value); }
  void setvalue(int i, int value) {
    points_[checked(i)].value = value;
    changed();
  }
  void setangle(int i, double angle) {
    points_[checked(i)].angle = angle;
    changed();
  }
  void assign(std::vector<tracepoint> points) {
    points_ = std::move(points);
    changed();
  }
  // Sorts in the order of the point texts (stable); an ordered list is left alone.
  void sort();
  // True when no point has a smaller angle than the one before it.
  bool anglesorted() const;
  bool operator==(const tracepointlist& other) const;
  // A number that changes whenever the list does; a copy shares it with its source until
  // either changes.
  std::uint64_t stamp() const {
    if (stamp_ == 0) stamp_ = freshstamp();
    return stamp_;
  }

  // ---- Texts --------------------------------------------------------------------------------
  std::string operator[](int i) const { return text(i); }
  std::string text(int i) const;
  std::vector<std::string> Lines() const;
  void Add(std::string_view pointtext);
  void Put(int i, std::string_view pointtext);
  void Delete(int i);

  // The angle a point text of this angle reads back as (three decimals).
  static double readbackangle(double angle);
  // The point read from a point text: a blank angle field gives no angle; the whole value
  // field is read. angleread and valueread, when given, turn false for an angle or value field
  // that is not a number (which reads as 0).
  static tracepoint readpoint(std::string_view pointtext, bool* angleread = nullptr,
                              bool* valueread = nullptr);
  static std::string pointtext(const tracepoint& p);

 private:
  // What is known of the order: -1 not known, 0 not in order, 1 in order. Every change forgets it.
  void changed() noexcept {
    textsorted_ = anglesorted_ = -1;
    stamp_ = 0;
  }
  static std::uint64_t freshstamp();
  std::size_t checked(int i) const {
    if (static_cast<std::size_t>(static_cast<unsigned>(i)) >= points_.size()) outofrange(i);
    return static_cast<std::size_t>(i);
  }
  [[noreturn]] static void outofrange(int i);
  std::vector<tracepoint> points_;
  mutable signed char textsorted_ = -1, anglesorted_ = -1;
  mutable std::uint64_t stamp_ = 0;  // 0: none given since the last change
};

// The frame data of the trace's record set.
struct traceframedata {
  std::string framename;
  int framebridge = 0;
  int frameeye = 0;
  int frameqzrtype = 0;
  int frameftyp = 0, frameetyp = 0;
  std::string frametypecode;
};

// How the trace is drawn (marks, colours, grid, shift) and the last picture written of it.
struct tracedrawoptions {
  bool polygondraw = true, borderdraw = true;
  bool drawcentring = false, drawcross = false;
  int crossx = 0, crossy = 0;
  StringList drawedgeslist;
  StringList drawdrilllist;
  tracecolor fixedcolor = 65280, shapecolor = 14799057, drillcolor = 0;
  char16_t drilleye = u'R';
  drawinfodefn drawinfo;
  tracecolor OutlineColor = 0;
  int OutlineWidth = 1;
  int GridX = 8000, GridY = 8000;
  int shiftx = 0, shifty = 0;
  std::string lastjpegname;
  int lastjpegcirc = 0;
};

// Error flags raised while reading the trace, and the message goodtrace makes of them.
struct traceerrorflags {
  bool multipletrcfmt = false;
  bool multiplezfmt = false;
  bool invalidnumberofpoints = false;
  bool invalidradiifound = false;
  bool invalidzfound = false;
  bool invalidtrcfrmt = false;
  bool invalidzfrmt = false;
  // An angle that could not be read or lies outside 0 to 360, or angles of an uneven trace that
  // do not rise from one point to the next.
  bool invalidanglesfound = false;
  // A radius (or Z value) that could not be read or lies beyond maxtracevalue.
  bool invalidvaluesfound = false;
  int maxradiusdiff = 0;
  std::string traceerrormessage;
  std::string errordetail;
};

class tradiilist {
 public:
  tradiilist();

  // ---- Data ------------------------------------------------------------------------------
  int mina = 0, maxa = 0, minb = 0, maxb = 0;
  int lastradiusadded = -1;
  tracepointlist xlist;
  tracepointlist ylist;
  tracepointlist radiilist;
  int a = 0, b = 0;
  int dbl = 0;
  int ed = 0;
  int fcirc = 0;
  int omacirc = 0;
  int edangle = 0;
  int longestradius = 0;
  int longestradiusangle = 0;
  int pdoffset = 0;
  int upper = 0, lower = 0, nasal = 0, temporal = 0;
  int maxradius = 0;
  double maxradiusangle = 0;  // 1/100 degree
  bool checkinggoodtrace = false;
  std::string trcfmtstr;
  bool smoothingout = false;
  int centreadiff = 0, centrebdiff = 0;
  traceframedata frame;
  tracedrawoptions draw;
  traceerrorflags errors;
  bool initrun = false;
  std::string loadedjobnum;
  std::string retracesetting;
  bool Zdata = false;
  double fixstart = 0, fixend = 0;
  int boxhtang = 0;
  int fcrv = notgiven;
  int ztilt = notgiven;

  // ---- Set-up, points and copies -----------------------------------------------------------
  void init();
  void clear();
  void clearerrors();
  int readcount() const { return radiilist.Count(); }
  // Appends a point: the angle is brought into 0..360, suspect radii and jumps set flags.
  void addradiilist(double angle, int radius);
  static std::string combineangleradius(int radius, double angle);
  static double extractangle(std::string_view s);
  static int extractradius(std::string_view s);
  std::string radiuselement(int x) const;
  std::string angleelement(int x) const;
  int extractradiuselement(int x) const;
  double extractangleelement(int x) const;
  void addxlist(int xval);
  void addylist(int yval);
  // Sorts the points and rebuilds xlist and ylist.
  void makexylists();
  // Replaces the points with a sorted copy of t. A point whose angle cannot be read or lies
  // outside 0 to 360, or whose radius cannot be read or lies beyond maxtracevalue, sets
  // invalidanglesfound or invalidvaluesfound and is held with no angle (read as 0) or the
  // radius cut to the limit; the result is then false.
  bool load(const StringList& t);
  bool load(const tracepointlist& t);
  // Points that could not be read as they stood (invalidanglesfound, invalidvaluesfound): the
  // trace is refused by every writer.
  bool damaged() const { return errors.invalidanglesfound || errors.invalidvaluesfound; }
  void copyradii(const tradiilist& t);
  // Left-right mirror of the points.
  void swoplistandangle();
  void mirrorshape(const tradiilist& t);
  // Radius at any angle, interpolated between the stored points that bracket it.
  int findradiusforangle(double angle) const;
  bool unevenfmt() const;
  bool binaryformat() const;
  bool supportedTrcFrmt() const;
  bool supportedZFrmt() const;
  bool patterntrace() const;
  bool hasfixedarea() const { return fixstart != fixend; }
  bool infixedarea(double ang) const;
  // True when no error flag is set; fills errors.traceerrormessage otherwise, one line per
  // condition.
  bool goodtrace();
  void datatodebuglist(StringList& dbglist);

  // ---- Shape measures ----------------------------------------------------------------------
  void findabed();
  void find8pts(StringList& L8list, StringList& A8list);
  void findcirc();
  int circ();
  int findnearest(double angle, int x, int y) const;
  void finddrillxy(int angle, int& x, int& y) const;
  int calcboxht(int ht, int pd, int framepd, int htdircode);
  int calcmsu(int allow, int hdec, int vdec) const;
  bool centred() const;
  bool abedshape() const;

  // ---- Radii texts and re-sampling ----------------------------------------------------------
  // The radii as text (";" between them, or differences); empty for a damaged trace.
  std::string makeradiistr(bool DeltaMode) const;
  // False, with the flags of load, when a radius or point of the text cannot be read or lies out
  // of range (the trace holds what load holds then). Those two flags start again with the text.
  bool loadfromradiistr(const std::string& s);
  void convertshape(int pointsintarget);
  void reduceshape(int pointsintarget);
  bool converttoeven();
  bool makeevenradiilist(StringList& datalist, bool trcfmt);
  void changetrcfmt(int npoints, bool binary);
  void makeradiilistfromxy();
  void smoothout();

  // ---- Record writers -------------------------------------------------------------------------
  // R (or Z) records of ten radii each, and A (or ZA) records of the angles of an uneven trace.
  // False, with datalist emptied, for a damaged trace.
  bool makeasciiradiilist(StringList& datalist, bool trcfmt) const;
  // One binary R (or Z) record. False, leaving datastr as it was, for a damaged trace, when the
  // first radius does not fit 16 bits or a jump between neighbours lies outside -127..127.
  [[nodiscard]] bool makebinaryradiilist(std::string& datastr, bool trcfmt) const;
  // Decimal first radius, "," and one byte per further point (difference + 127), over 1024
  // points; the trace is re-sampled to 1024 points first.
  std::string makejtsradiistr();

  // ---- Shape edits and built shapes ----------------------------------------------------------
  void explode(int delta);
  void rotateshape(double angle);
  void centreshape();
  void adjustshape(int xdiff, int ydiff);
  void adjustshapebyquadrant(int nasaldiff, int tempdiff, int upperdiff, int lowerdiff);
  int adjustcirc(int xdiff);
  void amendshape(int newa, int newb);
  void makeabed(int halfa, int halfb, int aed, int adbl, int npoints);
  void calcuncutdiashape(int basedia, int safetyallowance, int hfitt, int vfitt);
  void calcuncutdiashapev2(int basedia, int safetyallowance, int hfitt, int vfitt, int& pd,
                           int& ht, int& htdir, int& adbl);

 private:
  // xlist and ylist were made by makexylists from radiilist as it stands and none of the three
  // has changed since: the stamps of the three lists then.
  std::uint64_t xyfrom_[3] = {0, 0, 0};
  bool xycurrent() const {
    return xyfrom_[0] != 0 && xyfrom_[0] == radiilist.stamp() && xyfrom_[1] == xlist.stamp() &&
           xyfrom_[2] == ylist.stamp();
  }
  void sortpoints();
  // Flags and mends the points of radiilist that cannot be held (see load); false when any.
  bool checkpoints();
  ttrcfmtsetting formatsetting() const;
};
