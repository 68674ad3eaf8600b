#!/usr/bin/python3
"""Writes a synthetic product catalogue in the catalogue's own file formats.

Layout under OUT:
  files/                     the shared files folder (every kind, "StandardShapes/")
  User_files/<user>/         the user's folder      (only when --versions names U)
  User_files/<group>/        the user group folder  (only when --versions names G)
  User_files/<framegroup>/   the frame group folder (only when --versions names F)

Every kind is written as numbered versions B.N; in each folder the highest version holds the
data and the older ones only the header. Hash side files sit beside the current version:
fresh (written after the data, matching it), missing, or stale (built from a different row
order and dated before the data file).

Examples:
  gencatalogue.py --out /tmp/cat --tier typical
  gencatalogue.py --out /tmp/cat --lenses 20 --frames 30 --side stale --delim ";"
  gencatalogue.py --out /tmp/cat --tier small --versions S=1,2,12 --versions U=3
"""
import argparse
import os
import random
import sys

TIERS = {
    #          lenses treat ranges frames shapes tech  contact prices
    "tiny":    (20,    8,    40,    60,    20,    10,   10,     40),
    "small":   (1000,  100,  2000,  5000,  1000,  500,  500,    5000),
    "typical": (8000,  400,  20000, 40000, 8000,  3000, 3000,   50000),
    "large":   (30000, 1500, 80000, 150000, 30000, 10000, 20000, 250000),
}
KINDS = ("lenses", "treat", "ranges", "frames", "shapes", "technical", "contact", "prices")

MATERIALS = ("CR39", "POLY", "TRIVEX", "HI167", "HI174", "GLASS")
INDEXES = {"CR39": "1500", "POLY": "1590", "TRIVEX": "1530", "HI167": "1670", "HI174": "1740",
           "GLASS": "1523"}
COLOURS = ("Clear", "Brown", "Grey", "Green", "Photo Grey")
STYLES = ("Single Vision", "Bifocal", "Varifocal", "Office", "Degressive")
MANUFS = ("Acme", "Borealis", "Cobalt", "Dunmore", "Eskar")
FRAMETYPES = ("MT", "PL", "PC", "PS", "MS", "RL", "AT", "NS", "ND", "0", "1", "3", "")
BRANDS = ("Arden", "Belvue", "Corvo", "Delta Line", "Everly", "Fenwick", "Galway", "Holm")
FRAMECOLS = (("BK", "Black"), ("TT", "Tortoise"), ("GD", "Gold"), ("SV", "Silver"),
             ("BL", "Blue"), ("RD", "Red"), ("GN", "Green"), ("HV", "Havana"))


def crlf_write(path, lines, encoding="cp1252"):
    with open(path, "w", encoding=encoding, newline="") as f:
        for line in lines:
            f.write(line + "\r\n")


def field(text, delim):
    return '"' + text + '"' if delim in text else text


def join(fields, delim):
    out = [field(f, delim) for f in fields]
    if out and out[0] == "":
        out[0] = " "
    return delim.join(out)


def build_index(lines, column, joiner, delim):
    """key=rows over the data rows (row 0 is the header), keys in first-seen order."""
    order, rows = [], {}
    for r in range(1, len(lines)):
        fields = split(lines[r], delim)
        if column >= len(fields):
            continue
        key = fields[column].strip()
        if not key:
            continue
        if key not in rows:
            rows[key] = []
            order.append(key)
        rows[key].append(str(r))
    return [k + "=" + joiner.join(rows[k]) for k in order]


def split(line, delim):
    out, i, n = [], 0, len(line)
    while i <= n:
        if i < n and line[i] == '"':
            j = line.find('"', i + 1)
            if j < 0:
                j = n
            val = line[i + 1:j]
            k = line.find(delim, j)
            if k < 0:
                out.append(val)
                break
            out.append(val)
            i = k + 1
        else:
            k = line.find(delim, i)
            if k < 0:
                out.append(line[i:])
                break
            out.append(line[i:k])
            i = k + 1
    if out and out[-1] == "":
        out.pop()
    return out


class Generator:
    def __init__(self, args):
        self.a = args
        self.rnd = random.Random(args.seed)
        self.d = args.delim

    def power(self, lo, hi, step=0.25):
        n = int((hi - lo) / step)
        return "%.2f" % (lo + self.rnd.randint(0, n) * step)

    def membership(self):
        if self.rnd.random() >= self.a.membership:
            return ""
        cats = self.rnd.sample(["CAT%d" % i for i in range(1, 9)], self.rnd.randint(1, 3))
        entry = "#" + ";".join(cats)
        if self.rnd.random() < 0.2:
            entry += ":!CAT9"
        return entry

    # ---- lenses, treatments, combinations, tint families
    def lenses(self, n):
        d = self.d
        head = ["Code", "Material", "Colour", "Style", "Design", "Description", "AR", "Hard",
                "Tint", "UV", "Index", "Form", "O/M", "Coat Reqd.", "Source", "Min.Ht.",
                "Abbe", "Density", "Frame", "Apps"]
        lines = [join(head, d)]
        self.lenscodes = []
        for i in range(n):
            mat = self.rnd.choice(MATERIALS)
            col = self.rnd.choice(COLOURS)
            form = self.rnd.randint(1, 5)
            code = "L%s%05d" % (mat[:2], i)
            self.lenscodes.append(code)
            stock = " (ST)" if self.rnd.random() < 0.2 else ""
            desc = "%s %s %s%s" % (STYLES[form - 1], mat, col, stock)
            apps = self.rnd.choice(["", "S:", "S:O:", "A:"]) + self.membership()
            frame = self.rnd.choice(["", "", "1", "2", "RE:FAM%d" % self.rnd.randint(1, 4)])
            lines.append(join([code, mat, col, STYLES[form - 1], "D%d" % self.rnd.randint(1, 9),
                               desc, self.rnd.choice(["HMC", "", "SHMC"]), "HC", "0", "0",
                               INDEXES[mat], str(form), "G" if mat == "GLASS" else "O", "0",
                               self.rnd.choice(MANUFS), "18M:-22:B30" if form > 1 else "",
                               "", "", frame, apps, str(self.rnd.randint(1, 9)),
                               col[:2].upper()], d))
        return lines

    def treat(self, n):
        d = self.d
        lines = [join(["Code", "Description", "Type", "Family", "Restrictions", "Form(S/G/O)",
                       "Colour", "Percent", "Commercial", "Traffic", "UV Code"], d)]
        self.treatcodes = []
        for i in range(n):
            t = "AHTUM"[i % 5]
            code = "%s%04d" % (t, i)
            self.treatcodes.append(code)
            # a few share a description, as real files do
            desc = "Treatment %d" % (i if i % 17 else i - 1)
            lines.append(join([code, desc, t, "AR%d:AR%d" % (i % 3, i % 5), "", "S" if t == "T" else "",
                               "Brown" if t == "T" else "", "50" if t == "T" else "", "",
                               "", ""], d))
        return lines

    def combi(self, n):
        d = self.d
        lines = [join(["Code", "Combination", "Description"], d)]
        for i in range(n):
            lens = self.rnd.choice(self.lenscodes)
            coat = self.rnd.choice(self.treatcodes) if self.treatcodes else "HMC"
            lines.append(join(["C%04d" % i, lens + "+" + coat, "Combination %d" % i], d))
        return lines

    def tintfamily(self, n):
        lines = ["Family,Form,Colour,Min %,Max %"]
        for i in range(n):
            lines.append("TF%d,S,%s,10,%d" % (i, self.rnd.choice(COLOURS), self.rnd.choice([50, 85])))
        return lines

    # ---- ranges and prices
    def ranges(self, n):
        d = self.d
        head = ["Code", "Dia", "Type", "LowAdd1", "UppAdd1", "LowAdd2", "UppAdd2", "HDec", "VDec",
                "Inset", "Prism", "Ranges", "PfD", "Supplier", "Power Step", "MOQ"]
        lines = [join(head, d)]
        codes = self.lenscodes or ["LX%05d" % i for i in range(max(1, n // 3))]
        i = 0
        while len(lines) <= n:
            code = codes[i % len(codes)]
            i += 1
            dias = [65]
            if self.rnd.random() < self.a.multi:
                dias = [60, 65, 70, 75][: self.rnd.randint(2, 4)]
            for dia in dias:
                if len(lines) > n:
                    break
                if self.rnd.random() < 0.8:
                    rules = "|".join("%d:%d:%d:%d:%s" % (-s, 0, 4 - s, 2 + k % 3, "BC1234"[k % 6])
                                     for k, s in enumerate(range(2, 2 + self.rnd.randint(1, 12))))
                    typ = "F"
                else:
                    rules = "2.00|4.00|6.00"
                    typ = "S"
                lines.append(join([code, str(dia), typ, "", "", "", "", "0", "0", "", "",
                                   rules, "0", self.rnd.choice(MANUFS), "4", "1"], d))
        return lines

    def prices(self, n):
        d = self.d
        head = ["Pricelist", "Product", "Size", "Dateid", "Date range", "Grid", "Price",
                "Discount", "Min.Pow.", "Max.Pow.", "Max.Cyl", "Min.Add", "Max.Add",
                "Prism(FOC)", "Prefix", "Price descrip"]
        lines = [join(head, d)]
        products = ["L" + c for c in self.lenscodes] + ["F" + c for c in self.framemodels]
        products += ["T" + c for c in self.treatcodes]
        if not products:
            products = ["LX%05d" % i for i in range(10)]
        for i in range(n):
            product = products[i % len(products)]
            plist = "PL%d" % (i // len(products))
            if self.rnd.random() < 0.3:
                grid = "-4.00:0.00:4.00|0.00:2.00"
                price = "|".join(":".join("%.2f" % self.rnd.uniform(10, 90) for _ in range(3))
                                 for _ in range(2))
            else:
                grid, price = "", "%.2f" % self.rnd.uniform(5, 200)
            lines.append(join([plist, product, "", "", "", grid, price, "0", "", "", "", "", "",
                               "", "", "Price of %s" % product], d))
        return lines

    # ---- frames and shapes
    def frames(self, n):
        d = self.d
        titles = ["Code", "Descrip", "Eye", "Dbl", "Col.", "Colour", "Type", "Shape", "Depth",
                  "Supply", "R/E", "Family", "Side", "Supplier", "Status", "Brand", "Group",
                  "Packqty", "OPC", "Case", "Commercial", "Material", "Retail", "Marketing",
                  "Gender", "Sunglass", "Retrace", "Glazeable", "PMS", "Target", "Cloth",
                  "Clean", "Panto", "Wrap", "Lens Price List", "Supply Glazed"]
        lines = [join(titles, d)]
        self.framemodels, self.framesizes = [], []
        m = 0
        while len(lines) <= n:
            brand = self.rnd.choice(BRANDS)
            model = "FR%06d" % m
            m += 1
            self.framemodels.append(model)
            ftype = self.rnd.choice(FRAMETYPES)
            desc = self.rnd.choice([brand + " Model %d" % m, "Solo"]) 
            setbrand = brand if self.rnd.random() < 0.5 else ""
            variants = [(50, 18, FRAMECOLS[0])]
            if self.rnd.random() < self.a.multi:
                variants = [(eye, dbl, col) for eye in (50, 52, 54)[: self.rnd.randint(1, 3)]
                            for dbl in (18, 20)[: self.rnd.randint(1, 2)]
                            for col in self.rnd.sample(FRAMECOLS, self.rnd.randint(1, 3))]
            for eye, dbl, (cc, cd) in variants:
                if len(lines) > n:
                    break
                self.framesizes.append((model, eye, dbl))
                fields = [model, desc, str(eye), str(dbl), cc, cd, ftype, "", "", "1", "",
                          "FAM%d" % (m % 4), "140", self.rnd.choice(MANUFS),
                          self.rnd.choice(["", "", "", "O", "D", "X", "E"]), setbrand, "G1",
                          "1", '"OPC%06d,%d"' % (m, eye), "C1", "", "Acetate", "59.00", "",
                          self.rnd.choice(["M", "F", "U"]), self.rnd.choice(["0", "1", "T"]),
                          "0", "1", "", "", "", "", "8", "5", "", "0",
                          self.membership() + (":A" if self.rnd.random() < 0.05 else ""),
                          "SP%06d" % m]
                # the OPC column is written quoted as the frame writer does
                line = join(fields[:18], d) + d + fields[18] + d + join(fields[19:], d)
                lines.append(line)
        return lines

    def shapes(self, n):
        d = self.d
        lines = [join(["Code", "Eye", "DBL", "ActDBL", "Radii"], d)]
        sizes = self.framesizes or [("FR%06d" % i, 50, 18) for i in range(n)]
        seen = set()
        for model, eye, dbl in sizes:
            if len(lines) > n:
                break
            if (model, eye, dbl) in seen:
                continue
            seen.add((model, eye, dbl))
            b = self.rnd.randint(30, 45)
            lines.append(join([model, str(eye), str(dbl), "%d.0" % dbl, "",
                               "ABED%02d%02d%02d%02d" % (eye, b, eye + 3, dbl)], d))
        i = 0
        while len(lines) <= n:
            lines.append(join(["FX%06d" % i, "50", "18", "18.0", "", "ABED50384818"], d))
            i += 1
        return lines

    # ---- technical, contact lenses, restrictions, glazing settings
    def technical(self, n):
        d = self.d
        titles = ("Code,Freeform,Freeformdesign,Aspheric,Bifocal type,Lenticular,Polarised,"
                  "Reactive,Stdcolour,Sport,Work,Arincluded,Hardincluded,Tintincluded,Insetwanted,"
                  "Addbase,Cantintwhenstock,BaseAllowed,MinFittht,MaxFittht,Fitthtstep,Multiplier,"
                  "BCERIN,BCERUP,FittHtoffset,Engrave,OCAboveseg,Swidth,Sdepth,ERDRIN,ERDRUP,"
                  "ERNRIN,ERNRUP,Office,Allow,Virtual,Pretint,Lip%,Base Selection,Lifestyle,"
                  "Base Needed,Precal included,Prod.Mess,Calc.Engine,Can Cancel PT,Traffic,"
                  "OE Mess,ERSGIN,ERSGUP,BlueProtect,Front,Rear,Prog.Len.Change,"
                  "Ht.Position Check,Flexi,Ht.Required,Max. Ht.,LTYPE,Boost").split(",")
        lines = [join(titles, d)]
        codes = self.lenscodes or ["LX%05d" % i for i in range(n)]
        for i in range(n):
            vals = [codes[i % len(codes)]] + [self.rnd.choice(["0", "1"]) for _ in range(59)]
            lines.append(join(vals, d))
        return lines

    def contact(self, n):
        d = self.d
        titles = ["SupplyType", "ProductGroupA", "ProductGroupB", "Visiontype", "PowerGroup",
                  "Productclassification", "Material", "Manufacturer", "ProductBrand",
                  "Description", "RetailCode", "ProductSize", "BaseCurve", "Diameter", "Colour",
                  "Retail", "Cost", "SupplierCode", "WarehouseCode", "DeliveryDays", "TextAdd",
                  "Discontinued"]
        lines = [join(titles, d)]
        i = 0
        while len(lines) <= n:
            wh = "W%06d" % i
            retail = "CL%05d" % i
            i += 1
            variants = [("8.60", "14.20", "")]
            if self.rnd.random() < self.a.multi:
                variants = [("8.40", "14.00", "Blue [B2]"), ("8.60", "14.20", "Green [G1]"),
                            ("8.60", "14.20", "Blue [B2]")]
            for bc, dia, col in variants:
                if len(lines) > n:
                    break
                lines.append(join(["D", "Soft", "Daily", "SV", "P1", "C1", "Hydrogel",
                                   self.rnd.choice(MANUFS), "Brand", "Contact %s" % retail,
                                   retail, "30", bc, dia, col, "12.50", "6.20", "S1", wh, "3",
                                   "0", "0"], d))
        return lines

    def restrict(self, n, bylens):
        head = ["Code", "Min Power", "Max Power", "Max Cyl", "Min Mono", "Max Mono", "Base",
                "Flexible", "Min Height", "Max Height", "Max Add", "Lens Form", "Lens Material"]
        if bylens:
            head = ["Model"] + head[1:] + ["Lens"]
        lines = [",".join(head)]
        models = self.framemodels or ["FR%06d" % i for i in range(n)]
        for i in range(n):
            lines.append(",".join([models[i % len(models)], "-8.00", "6.00", "4.00", "", "", "",
                                   "", "14", "", "3.50", self.rnd.choice(["", "1", "4"]),
                                   self.rnd.choice(["", "CR39", "POLY", "CR39+"]),
                                   self.rnd.choice(self.lenscodes) if bylens and self.lenscodes else ""]))
        return lines

    def glazing(self, n):
        d = self.d
        lines = [join(["Frame", "Type", "Lens", "Min", "Max", "Tags", "Bevel", "Polish"], d)]
        for i in range(n):
            lines.append(join(["GF%04d" % (i // 2), str(i % 4), "I:1600" if i % 2 else "D:Acme",
                               "-4.00", "4.00", "", "1", "0"], d))
        return lines

    # ---- optional kinds
    def optional(self, files):
        rnd = self.rnd
        lenses = self.lenscodes or ["LX1"]
        models = self.framemodels or ["FR1"]
        sg = []
        for i in range(min(20, len(models))):
            sg.append("%s=L%d:T%d" % (models[i], i % 3, i % 2))
        for g in range(3):
            sg.append("L%d=%s" % (g, ":".join(rnd.sample(lenses, min(3, len(lenses))))))
        files["Sunglass"] = sg
        files["Photolens"] = ["%s=%s" % (c, "Photo") for c in lenses[:10]]
        files["packages"] = ["PK%d=%s" % (i, lenses[i % len(lenses)]) for i in range(5)]
        files["Extended"] = ["Name,Kind,Value,Extra"] + [
            "%s,X,%d,%d" % (c, i, i * 2) for i, c in enumerate(lenses[:10])]
        files["Productioncodes"] = ["%s=P%04d" % (c, i) for i, c in enumerate(lenses[:10])]
        files["Pretint"] = ["Lens,Coat,Tint,UV,Action,NewLens,NewCoat,NewTint,NewUV"] + [
            "%s,,T%04d,,R,%sPT,,," % (c, i, c) for i, c in enumerate(lenses[:5])] + [",,,,N,,,,"]
        files["ExcludeCombo"] = ["Code,Incompatible"] + [
            "%s,%s" % (self.treatcodes[i] if self.treatcodes else "T%d" % i,
                       ":".join(self.treatcodes[i + 1:i + 3]) if self.treatcodes else "X")
            for i in range(min(5, max(1, len(self.treatcodes) - 3)))]

    # ---- writing
    def folders(self):
        out = self.a.out
        plan = {"S": os.path.join(out, "files")}
        names = {"U": self.a.user, "G": self.a.group, "F": self.a.framegroup}
        for k, n in names.items():
            plan[k] = os.path.join(out, "User_files", n)
        return plan

    def write_kind(self, base, lines, versions, side=None):
        """side: (column, joiner, delimiter) for kinds with a hash side file."""
        plan = self.folders()
        wrote = []
        for key in ("U", "F", "G", "S"):
            nums = versions.get(key)
            if not nums:
                continue
            if key == "F" and base not in ("Frames", "Frameshapes"):
                continue
            folder = plan[key]
            os.makedirs(folder, exist_ok=True)
            top = max(nums)
            for v in sorted(nums):
                path = os.path.join(folder, "%s.%d" % (base, v))
                crlf_write(path, lines if v == top else lines[:1])
            data = os.path.join(folder, "%s.%d" % (base, top))
            wrote.append(data)
            if side is None or self.a.side == "missing":
                continue
            column, joiner, delim = side
            hashpath = os.path.join(folder, "%shash.%d" % (base, top))
            if self.a.side == "fresh":
                crlf_write(hashpath, build_index(lines, column, joiner, delim))
                st = os.stat(data)
                os.utime(hashpath, (st.st_atime, st.st_mtime + 2))
            else:
                # an index of an older file: the same codes, rows moved by one
                older = lines[:1] + lines[2:] + lines[1:2]
                crlf_write(hashpath, build_index(older, column, joiner, delim))
                st = os.stat(data)
                os.utime(hashpath, (st.st_atime - 100, st.st_mtime - 100))
        return wrote

    def run(self):
        a = self.a
        counts = dict(zip(KINDS, TIERS[a.tier]))
        for k in KINDS:
            v = getattr(a, k)
            if v is not None:
                counts[k] = v
        versions = {"S": [1]}
        for spec in a.versions or []:
            key, _, nums = spec.partition("=")
            versions[key.strip().upper()] = [int(x) for x in nums.split(",") if x.strip()]
        d = self.d
        self.lenscodes, self.treatcodes, self.framemodels, self.framesizes = [], [], [], []
        files = {}
        files["Lenses"] = (self.lenses(counts["lenses"]), (0, ":", d))
        files["Treat"] = (self.treat(counts["treat"]), (0, ":", d))
        files["Combi"] = (self.combi(max(1, counts["lenses"] // 10)), None)
        files["TintFamily"] = (self.tintfamily(max(2, counts["treat"] // 20)), None)
        files["Ranges"] = (self.ranges(counts["ranges"]), (0, ";", d))
        files["Frames"] = (self.frames(counts["frames"]), (0, ":", d))
        files["Frameshapes"] = (self.shapes(counts["shapes"]), (0, ":", d))
        files["Technical"] = (self.technical(counts["technical"]), (0, ";", d))
        files["ContactLens"] = (self.contact(counts["contact"]), (18, ";", d))
        files["Prices"] = (self.prices(counts["prices"]), (1, ":", d))
        files["Restrict"] = (self.restrict(max(2, counts["frames"] // 50), a.restrict_by_lens),
                             (0, ";", ","))
        files["GlazingSettings"] = (self.glazing(max(2, counts["frames"] // 100)), (0, ";", d))
        optional = {}
        self.optional(optional)
        total = 0
        for base, (lines, side) in files.items():
            for path in self.write_kind(base, lines, versions, side):
                total += os.path.getsize(path)
        shared = self.folders()["S"]
        os.makedirs(shared, exist_ok=True)
        if not a.no_optional:
            for base, lines in optional.items():
                crlf_write(os.path.join(shared, base + ".1"), lines)
        crlf_write(os.path.join(shared, "FixedInsetSuppliers.txt"), ["Acme", "Cobalt"])
        crlf_write(os.path.join(shared, "frames_retrace.txt"),
                   self.framemodels[:3] if self.framemodels else [])
        crlf_write(os.path.join(shared, "notes.data"), ["NOTE1=First note"])
        print("catalogue written to %s (%d bytes of current data files)" % (a.out, total))


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", required=True, help="folder to write (created)")
    p.add_argument("--tier", choices=sorted(TIERS), default="tiny")
    for k in KINDS:
        p.add_argument("--" + k, type=int, help="line count of that kind (overrides the tier)")
    p.add_argument("--delim", default=",", choices=[",", ";"])
    p.add_argument("--versions", action="append",
                   help="FOLDER=N,N,... with FOLDER one of U, F, G, S (default S=1)")
    p.add_argument("--side", choices=["fresh", "missing", "stale"], default="fresh")
    p.add_argument("--multi", type=float, default=0.5,
                   help="share of frame models, ranges and contact lenses with several lines")
    p.add_argument("--membership", type=float, default=0.3,
                   help="share of lenses and frames with catalogue entries")
    p.add_argument("--restrict-by-lens", action="store_true",
                   help="restriction header 'Model' with a lens code column")
    p.add_argument("--no-optional", action="store_true", help="leave out the optional kinds")
    p.add_argument("--user", default="user1")
    p.add_argument("--group", default="group1")
    p.add_argument("--framegroup", default="framegroup1")
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args(argv)
    Generator(args).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
