#!/usr/bin/env python3
"""virkotool export/import --format npz|hdf5|jsonl: every word of every demo
collection rebuilt from each container by numpy.load, h5py and json alone
equals `virkotool dump`; export then import gives the files back byte for
byte; hostile containers are refused, naming the array, with nothing written.

usage: test_containers.py PATH/TO/virkotool PATH/TO/virkodemo [unittest options]
"""
import base64
import concurrent.futures
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

import h5py
import numpy as np

from fixture_demo import make_demo

TOOL = None
VIRKODEMO = None
EXT = {"npz": ".npz", "hdf5": ".h5", "jsonl": ".jsonl"}


def run_tool(*args):
    p = subprocess.run([TOOL, *args], capture_output=True, timeout=600)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


# ---- readers that know the layout (docs/ink-layout.md) and nothing of the program ----

def columns_npz(path):
    with np.load(path) as d:
        return {k: d[k] for k in d.files}


def columns_h5(path):
    out = {}
    with h5py.File(path, "r") as f:
        for k in f:
            v = f[k][()]
            if isinstance(v, bytes):
                v = v.decode("utf-8")
            elif isinstance(v, np.ndarray) and v.dtype.kind == "O":
                v = np.array([s.decode("utf-8") for s in v], dtype=object)
            out[k] = v
    return out


def words_from_columns(c):
    """Each word as `virkotool dump` shows it, from the flat columns."""
    so, ws, mo, co, cso = (c["stroke_offsets"], c["word_stroke_offsets"], c["mark_offsets"], c["char_offsets"],
                           c["char_stroke_offsets"])
    x, y, gbk, go = c["x"], c["y"], c["gbk"], c["gbk_offsets"]
    words = []
    for w in range(len(ws) - 1):
        strokes = [[[int(x[p]), int(y[p])] for p in range(so[s], so[s + 1])] for s in range(ws[w], ws[w + 1])]
        raw = bytes(gbk[go[w]:go[w + 1]]) or str(c["text"][w]).encode("gbk")
        marks = [[int(p), int(d)] for p, d in zip(c["mark_point"][mo[w]:mo[w + 1]], c["mark_delay"][mo[w]:mo[w + 1]])]
        boxes = None
        if c["segmented"][w]:
            boxes = [{"charIndex": int(c["char_index"][k]), "left": int(c["char_box"][k][0]),
                      "top": int(c["char_box"][k][1]), "right": int(c["char_box"][k][2]),
                      "bottom": int(c["char_box"][k][3]),
                      "strokes": [int(s) for s in c["char_strokes"][cso[k]:cso[k + 1]]]}
                     for k in range(co[w], co[w + 1])]
        words.append({"idx": int(c["idx"][w]), "osw": int(c["osw"][w]), "state": int(c["state"][w]),
                      "content": raw.hex().upper(), "pointCount": int(c["point_count"][w]),
                      "strokes": strokes, "marks": marks, "boxes": boxes})
    return words


def words_from_jsonl(path):
    with open(path, encoding="utf-8") as f:
        header = json.loads(f.readline())
        assert header["format"] == "readvirko-ink" and header["version"] == 2
        words = []
        for line in f:
            o = json.loads(line)
            so = o["stroke_offsets"]
            strokes = [[[o["x"][p], o["y"][p]] for p in range(so[s], so[s + 1])] for s in range(len(so) - 1)]
            raw = bytes.fromhex(o["gbk"]) if "gbk" in o else o["text"].encode("gbk")
            boxes = None
            if o["segmented"]:
                boxes = [{"charIndex": i, "left": b[0], "top": b[1], "right": b[2], "bottom": b[3], "strokes": s}
                         for i, b, s in zip(o["char_index"], o["char_box"], o["char_strokes"])]
            words.append({"idx": o["idx"], "osw": o["osw"], "state": o["state"], "content": raw.hex().upper(),
                          "pointCount": o.get("point_count", len(o["x"])), "strokes": strokes,
                          "marks": [list(m) for m in zip(o["mark_point"], o["mark_delay"])], "boxes": boxes})
        return words


def read_container(fmt, path):
    if fmt == "jsonl":
        return words_from_jsonl(path)
    return words_from_columns(columns_npz(path) if fmt == "npz" else columns_h5(path))


def dumped(index, entry):
    rc, out, err = run_tool("dump", index, str(entry))
    assert rc == 0, out + err
    d = json.loads(out)
    w = d["word"]
    return d, {"idx": d["entry"]["idxNumber"], "osw": d["entry"]["oswNumber"], "state": d["entry"]["state"],
               "content": w["content"], "pointCount": w["pointCount"], "strokes": w["strokes"], "marks": w["marks"]}


class Containers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.demo = make_demo(VIRKODEMO, os.path.join(cls.tmp.name, "demo"))
        cls.stems = sorted(n[:-4] for n in os.listdir(cls.demo) if n.endswith(".IDX"))
        cls.exported = {}
        for fmt in EXT:
            out = os.path.join(cls.tmp.name, "export-" + fmt)
            rc, o, e = run_tool("export", "--format", fmt, "--out", out, cls.demo)
            assert rc == 0, o + e
            cls.exported[fmt] = out

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def container(self, fmt, stem):
        return os.path.join(self.exported[fmt], stem + EXT[fmt])

    def test_every_word_rebuilt_without_the_program_is_what_dump_shows(self):
        self.assertEqual(len(self.stems), 7)
        for stem in self.stems:
            index = os.path.join(self.demo, stem + ".IDX")
            got = {fmt: read_container(fmt, self.container(fmt, stem)) for fmt in EXT}
            # Every word of the small ones and a spread of the large one, each
            # dumped by its own run of the program; VIRKO_EVERY_WORD=1 takes
            # every word of the large one too (a minute and more).
            n = len(got["npz"])
            every = n <= 200 or os.environ.get("VIRKO_EVERY_WORD") == "1"
            entries = list(range(n)) if every else sorted(set(range(0, n, 97)) | {n - 1})
            with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
                dumps = list(pool.map(lambda entry: dumped(index, entry), entries))
            for entry, (d, want) in zip(entries, dumps):
                for fmt in EXT:
                    with self.subTest(stem=stem, entry=entry, format=fmt):
                        word = dict(got[fmt][entry])
                        boxes = word.pop("boxes")
                        self.assertEqual(word, want)
                        if boxes is not None:
                            self.assertEqual(boxes, [{k: b[k] for k in ("charIndex", "left", "top", "right", "bottom",
                                                                        "strokes")} for b in d["boxes"]])

    def test_export_then_import_gives_back_every_demo_collection(self):
        for fmt in EXT:
            for stem in self.stems:
                with self.subTest(format=fmt, stem=stem):
                    into = tempfile.mkdtemp(dir=self.tmp.name)
                    rc, out, err = run_tool("import", "--format", fmt, "--out", os.path.join(into, stem + ".IDX"),
                                            self.container(fmt, stem))
                    self.assertEqual(rc, 0, out + err)
                    for name in os.listdir(into):
                        with open(os.path.join(into, name), "rb") as a, open(os.path.join(self.demo, name), "rb") as b:
                            self.assertTrue(a.read() == b.read(), name + " differs")
                    want = {n for n in os.listdir(self.demo) if n.startswith(stem + ".")}
                    if stem == "WordOffset":
                        want = {"WordOffset.IDX", "Sample.DAT"}
                    self.assertEqual(set(os.listdir(into)), want)

    def test_deleted_entries_only_when_asked_and_their_state_kept(self):
        src = tempfile.mkdtemp(dir=self.tmp.name)
        for ext in (".IDX", ".DAT", ".SDX", ".SGM"):
            with open(os.path.join(self.demo, "DemoWord" + ext), "rb") as f:
                data = bytearray(f.read())
            if ext == ".IDX":
                for entry in (0, 7, 49):
                    data[4 + 13 * entry] |= 0x01
            with open(os.path.join(src, "DemoWord" + ext), "wb") as f:
                f.write(data)
        for flags, words in (([], 47), (["--include-deleted"], 50)):
            out = tempfile.mkdtemp(dir=self.tmp.name)
            rc, o, e = run_tool("export", "--format", "npz", *flags, "--out", out, os.path.join(src, "DemoWord.IDX"))
            self.assertEqual(rc, 0, o + e)
            c = columns_npz(os.path.join(out, "DemoWord.npz"))
            self.assertEqual(len(c["text"]), words)
            if flags:
                self.assertEqual([int(s) & 1 for s in c["state"][[0, 7, 49]]], [1, 1, 1])
                into = tempfile.mkdtemp(dir=self.tmp.name)
                rc, o, e = run_tool("import", "--format", "npz", "--out", os.path.join(into, "DemoWord.IDX"),
                                    os.path.join(out, "DemoWord.npz"))
                self.assertEqual(rc, 0, o + e)
                for ext in (".IDX", ".DAT"):
                    with open(os.path.join(into, "DemoWord" + ext), "rb") as a, open(os.path.join(src, "DemoWord" + ext), "rb") as b:
                        self.assertTrue(a.read() == b.read(), ext)

    def test_a_name_that_is_no_utf8_is_written_as_utf8(self):
        # A file's name is bytes; every container says it in UTF-8, with U+FFFD for a byte that is none.
        folder = os.path.join(os.fsencode(self.tmp.name), b"named")
        os.mkdir(folder)
        for ext in (b".IDX", b".DAT"):
            shutil.copy(os.path.join(os.fsencode(self.demo), b"DemoWord" + ext), os.path.join(folder, b"Demo\xffWord" + ext))
        out = os.path.join(self.tmp.name, "named-out")
        for fmt in EXT:
            rc, o, e = run_tool("export", "--format", fmt, "--out", out, os.fsdecode(folder))
            self.assertEqual(rc, 0, o + e)
            path = os.path.join(os.fsencode(out), b"Demo\xffWord" + EXT[fmt].encode())
            if fmt == "jsonl":
                with open(path, "rb") as f:
                    name = json.loads(f.readline().decode("utf-8"))["collection"]
            else:
                name = str((columns_npz if fmt == "npz" else columns_h5)(path)["collection"])
            self.assertEqual(name, "Demo\ufffdWord", fmt)

    def test_characters_as_samples_and_stroke3(self):
        out = os.path.join(self.tmp.name, "chars")
        rc, o, e = run_tool("export", "--format", "npz", "--unit", "character", "--layout", "stroke3", "--out", out,
                            os.path.join(self.demo, "CompleteWord.IDX"))
        self.assertEqual(rc, 0, o + e)
        c = columns_npz(os.path.join(out, "CompleteWord.npz"))
        w = columns_npz(self.container("npz", "CompleteWord"))
        self.assertEqual(str(c["unit"]), "character")
        self.assertEqual(len(c["text"]), len(w["char_text"]))
        self.assertIn("%d characters of %d words written" % (len(c["text"]), len(w["text"])), o)
        # The first character: its box's strokes, in its word's points.
        k, word = 0, int(c["word"][0])
        ss = w["char_strokes"][w["char_stroke_offsets"][k]:w["char_stroke_offsets"][k + 1]]
        base = w["word_stroke_offsets"][word]
        pts = np.concatenate([np.arange(w["stroke_offsets"][base + s], w["stroke_offsets"][base + s + 1]) for s in ss])
        n = c["stroke_offsets"][c["sample_stroke_offsets"][1]]
        self.assertEqual(c["x"][:n].tolist(), w["x"][pts].tolist())
        s3 = c["stroke3"][c["stroke3_offsets"][0]:c["stroke3_offsets"][1]]
        self.assertEqual(s3.dtype, np.int16)
        self.assertEqual(np.cumsum(s3[:, 0]).tolist(), (w["x"][pts].astype(int) - int(w["x"][pts[0]])).tolist())
        self.assertEqual(int(s3[:, 2].sum()), len(ss))
        rc, o, e = run_tool("import", "--format", "npz", "--out", os.path.join(self.tmp.name, "X.IDX"),
                            os.path.join(out, "CompleteWord.npz"))
        self.assertEqual(rc, 1)
        self.assertIn("unit", e)


def npz_with(columns, **change):
    """An .npz of `columns` with some arrays replaced (None: left out)."""
    buf = io.BytesIO()
    arrays = dict(columns)
    for k, v in change.items():
        if v is None:
            arrays.pop(k)
        else:
            arrays[k] = v
    np.savez(buf, **arrays)
    return buf.getvalue()


# An HDF5 file our fuzzer made from an export of two words, on which Debian's
# libhdf5 reads past a buffer as it opens a dataset (zlib, then base85).
LIBRARY_FAULT_H5 = zlib.decompress(base64.b85decode(
    "c-rlq2Ygh;_Q%hJwhatLDM||{hzlf}Y_g#T2qg3>p@u*b5=em*h|~xw0Yns}SkRz=h^RaZB7fy6?^&=tg@>Zp0I{K15!-"
    "|Rnc3gn+#NS77Cw@gIl1?H%k12lGw06SnR{olB%ybo+O{S(lFnkG>J&<5cLpvY-"
    "+$jYKM@pQ3AiQ1I4;z=MmSy<;p_fJ42zE^s^JS?zfO2{FEenVS99=toNv+J%bms#Mtjl2*pKkSLshOKx`g<+A(BtQUY<7$ZrZuMu"
    "3(!KCIc5_@w4}8yf3%w^QtyU3-"
    "<1ZgoG$B7Fd2Y<A=(Z*=?y%`7nIY;NCJRH$nl8rU&<541Z5$2lp2Ze?{Yi`zwXNwljkJ+X;W3ykD^^_$!$Z)LTdr{H;q49-"
    "dJ?O}yxj+Eu994z&=@cuTVK?W;EI%c5(nLfF-Bxz8*?^>AT1de}l$?w2kvEhTkkX5O^i_L(`;P_|O<wCvnbxp}Fxcxg^8D2!UsrP"
    "PKlrz@xf*QAjYO|jICdQv>~r$ID~l4t^@P&${!xs*>cX)Z0GMYNcf(hYPIt)exwj&7mb=?=P+Hqc#kH$ON`<X=prWVL0ilQ|r@7&"
    "2bTSPp*#4W+>}kP@jcU$rO2@%6iKEMmyb@o`Z&b)@zjzjoA?r47gTQff_;DV5S_3T3iPqimW^c`ANa(Hxpj3+XyqLd#SfZ{|4OLb"
    "uU+j$x^a;YQlb(nK_7X(Af&x{+w8<RZw0EDc0`mb&5s;Se@q6}3bSQB8!1)ATd_NZ-"
    ">*`kKC^&*?aQLLbowbcEig_vl@Eo8F=~=^(v9uhRjR3pu=oe1#_BV$oDI7cE6Aaj9r4+KCP#T)0Gx=q$R6o}!OP5Cg;@F;ol_BgB"
    ";=NsJa_gw#h*@~-1pdO*4>G1!f|vd%iONWDd~=AxADB9!i&ti8)w+OS-vwAYGrK8#wjw4mnHj3o}&=taFb7viZ8=SBkcV=EZIc{7"
    ";vXc!IWyc)$hHkQV5-X(J`Phycdk;)b_g_o;Y^H*cN5VFX(y+|#Kd^GmFat-"
    "I%b!=Hn*tV9@a?ZOORqowPYdQbcEBlf;w}rOSHo70OP2>H)IAh4QD)bVBe?6_>@K<u^t5x{Yf=k&pHX-"
    "~6XgfVb57Q&`7|Y|di~f(EVA)Ooq^FeZp;uY<(SG_b=k!6&^S9_7&i})7l<naYwu~>>LQc{tww9miG?#cGY(cfyl5A{Ib=a;#*}C"
    "eAdMsbDPbpvd#Jl~aZ~sdZzn~Kw`e*bheau(-kdE;crS-kfSAU1??`=B7v5__?t?&(Hg;Kud*qo&ASiWcZf#W4(_CJ<0Bsg}}IDR"
    "#S1u?9xVi>AoDDQ*@d{21qkcOf)TkvI~4O_9a<12(ybYzKOYmO4pY|*i7(_PuB<3ukJ&vu<C`m<#ZVap!LmOYwfoER^X#YB-"
    "JCW};&#xjK^gQagdlEC7>Z$4VKS0;(3Bl<bx@qqa5@H(UZF9sh0_k*?Yi*{fi<G}{p06q);05(J6I{+*W@h_-rfER!@<ti3WC%ia"
    "J`!dL58}IpG*Dn4$w&HHyKDPX7GXIiYy|btus{1wX_S5}7eHiK0<N5b?bHdVd^RiP4!aB7G%gaieT<~FTj@&kC)G%j@u)>^7b$%B"
    "1^HZ{?XQk!yA=f<HoUnqlq6nwQ<Mc#1JrT~BSZ7R(GbYj*6XA@Gbw)=!qutJEmoqxt>5g%_-"
    "A<<~GLn}Fr_1HxC7PEgULrkir^^$=ORUos%V%TRS1g~6^*AHLUA#o`676)lBcft?<(8|MaJlmE$`j2i_Ud*;gv*uOa>-"
    "RBU(^*Px7_T-"
    "6)m@7<T3dRc>%W!)g2ijS1vcNBBMB_GJqHtUn3?eLayYNTOLzqW8|(!?#A+#M_$t7a`B3j<@Q9$UAJ1X7f&=_%@e~v^LQe870X+("
    ";cn-guzby#a>D$OBUL^#EiXS)<&2B>Cg*0!tjaX9YDq%xK4+U%d^$|tYVOzwj!mpfu6FGT>*RILu$lR@!a9XJ!!lEg6!QyG3L>Q^"
    "sfSpphgg}Fu`!(7SdZM|%!&>Vm#c`h^YOXd`<yL=@VosD`r0ihmI(blLE6QQv=R>P#tPC-IZJ(<bvurl;!+JNgFcMj#L(Z}u5DS{"
    "zrwB9`l#m9!|&C{2I!+vrO=1a`j3CRKJx1XZttI;`Z(X*RMj*#)?St!F(l&`^h(*5d4CEoow=#mT{RVZb0e{zY90=wku+L02~*i;"
    "7R}&>_-tChO}ZuAj9bY~taaSLx|18<o9JF{iap3pt4C=kH>#dg&8dIUGxQuiPcP6*^fJpU+*B)JS<20{8_?0P8XXNXl+7H<HV)-"
    "sUnsj(DE~${dpV>;U(<Dnil4XPDjTh7oC?{UQ9wmBk4v9x_)5!s@w`LDatnvQox^`jg)YN>))&85={42pJHSn=gEW`sb4rW3F?+4"
    "*7P+47Q^xjIUrg^)jY%2T$2hjK8Tq8I87aG5BDt|1%@RW%e$JQr?FJ3^Vhty#bPQHaaM}DG&8Zl#I%SLwkg2Tk9GcEr&*wB1vhIu"
    "MDwf$ahhsO7Wj+m3dKlts#$U<WNTM;mhWum>D;=Rt<M3pNxg4epb%qLAhAlfBda9g{_jL~p^6A$b+C-Y9x&x%W7-"
    "9ABbyk#hU3ialGwsQ43}ZizuhCcKp$vbx3SXvt0%Dtr_-6QGoTDTgG;imcju}U!<grM7&4RAHnv!{0tU58I^++kB-"
    "11u006+2W_t%aN@EwgJx60ob&R?0sU68|Z(4;q=gISL<XGW_ImI=s}Dau;2Rc;tLJWJ*9Y+nw~SMeUBem72atR<_Cw-"
    "j{Gq^bPKRC>x*>7T*jcx`1S(l2E$!W+eMrCNKp%wj$|3X4}pYCg?J%hq0dml|>VEWV4%`8c-"
    "scxCajRPoxC%=sjhvI)rdbY)jrs>{z`A6J?5vA|ajTD0esOTf#F_m5y_uosBej+{RK?t!Ubq1Iin3|tG|4c-"
    "s#0QZ2efUkpx!Oy^x;AyS<p+4BucwYiWf!)AFa0ECGOb2tpS>Qr&Ik-ma*4PR@0zQW4;632W;2Yrk;HTh8<GnE+knCW6usL`I=mx"
    "ukiQot@8Jq&<gY&_~;41JAa4Wb2+ylM<?gI~jAA%>qQ`P)?P^@4BusPTUbb(#KKHwlQ37ib(f<@p$a2dE3ECufc9|pfbYwHIv1ie"
    "Caz$RcA*ba;WyMpoHKyV~D5u6GZfD6E-;7af|a5MM-"
    "_&B%+d=cCaz6*W~ehK~rR;z_{fepbH;9x607XVYhOfV0e4K4(40M~(~;5Kk4_%!$;_&WG5_$l}u7-"
    "B<w!G>T<@N&=vb^?2Y1HqAC3YY~Jg7d+};3{xExCML|+zsvp4}gck<KRi~3}~^#?!jhY8!!Uw3ibtufJF}I9b68s21~(h;G^I_!M"
    ")%<@DO+uJOTayhM;w22OEOT!FFI2*cFTihk|3k$zT>Z3%nX!3f>IfseK+`(>iOLf$cz-RxkAdhk|3kbkKNRe-*e0Tn?@VH-"
    "PtnkAY8vd%=C+JK)FQx1jL>j}`SnU9Dbf1G>O2U|%8p^e`H`Y2b8lE_e-Se3x)LxEXv9+@*ED{|7t>9sy5)r@#=@OLf4b;0f>)7="
    "m)YHrN<!4TghVz`o#6a159ZP6y|LC0c!T8@L(V4n6@stJPO;gCB$6f~P?X>W5IU5!f0G*XpUh;4tt5)F&svQ#JhGI#|F4U{kOy7!"
    "G>CUf>{b6gUaY0t>-;;C0{%t$x|4)i1lie}ON7Z-"
    "DP<^~<fOH#UI}fIGn5;0xdZ@G$rZ_$_!EwBiA@9(Xa>3hW4W0(*l)z_DODm<!GV7l2E_HQ)wtE4TyP4ekZ^f$xH!fM0_@8(&?Z9%"
    "}$L2it*>U}vx|I1C&Mrh+-;)W6HE{`K2bFdv);E&*4ArCR;=5cmZ69Jn7m1Re!H1HU&4X4F$wt)6SH)pH#|57-0j2aW{CgBjp-"
    "a4xtQTm{|%ZUr9#p9G%)Uj+|>AAp~OU!mUl8ML5RtuELUYy-"
    "N$ZeSuf92^IxgL&Y5a4EP3yc4_+d<1*~d=7jKd=oqdo&bLYtK&UsD0m6j8tediz&J1w914yBCxiXaKpX*105iaRa2~iAya~J&+yr"
    "h19|xZXUjh$+?}ML$--"
    "2gAOI@^+z>C34!En$6#(@LCBrp}s1&hFi;4*M6csIBW+zIXhUjz?;hr#3EH{fZo79Mo!f=$3yU<WV;><JduM>`u_2CfE6!L8s9@G"
    "0;Ga6fnmJPLjeo&p8l&e*{QU{kOS=mI-"
    "|J;6cX7;qAp1r~zEU<r6LxE|aLZU=XP{{~+MUk9(mcZn%rHdqMG2TQ<J;O*c&;6vbU@Hy~R@GbBNcpUr&{0Xet5cv%@23vvcK{wb"
    "HOaMoK<G?B43~(-"
    "ZEw}=_1>6We0PY0$fUkgWfk(jO;5XoDuqIy1)Bzs>cY}Mu*TA>HBj5?}N3dFBJWqlR!B$`gFc$0$4g^Pn<G~Ct51b2L11<+wgX_V"
    "~;6K1!;4|PW;6d;RcpN+l{!j8d)>9MYJ9r7$7K{KpgT253;FVx9m;vU2v%y8+4d6QPF3|X%*=QFfxPregDFTxsgZneaH)KQw_t%!"
    "Rj>mGGak{8RaDPeQkPCzRGx{?_>jw8{jF)Ip?~lFbGrkfE@xAA3q`Wrf^PxzeF!jWiz3(IKec$7FLTOQs#?RXQsU}TTCS7IHf4NE"
    "jrLXeqX<b$3Pk{pKL4TG1W^Mlv&hJ<G=l)ZV<CW@D58eHC`_Kmk{@v}PTAj*dAHOV5%k)v*R6drkkBh551(IEAy#@~urV7@$`|yT"
    "?^l!pL{CjBe<#<_mJ1?LrSLLc)m8)`9uF6%pDp%#IT$QW%?%X#@TUDq=>F?GDooy%16?ObWIKTDb?M$yhPZ<Xie^r6Xts5NN+xuY"
    "Az~KJA1WN`5_h-"
    "y|wJwG#on4*XIMVjUmmihlKKtXHgAtXgbMQ|XXKZ{DTcfh;<Lv4sO2MUU6+s{8Qqv)<z3Qx~npBJRV`YWd$w9TL4qd?dtV{K%J~f"
    "~V=^|>#+G|Wr=wiBrno={8lOwfM(<8N}OX)IdLv87DYDZU)liE`U>PX=fK`u3x$?Y4v*GY|K@{Zr@;hRn;4wLC5`li$Ij>a>_;*C"
    "_JsFG+jMsST+qul&QZ<$BBWn*mK3^nDEcNCW~BCKruQ?Z(MM^3AwPkbY%)>)w@*I7xc)C4$dXssGuc`MyUx6^txnNumIbJ|FoXfx"
    "eITj*ZeO82R0bsnGxX*>M`6XZNfJJiTVW0D+WbmP;s2V*jy^^MAWQH`K{h5n;PQSLjBaw)zlm&(m0?`YT8)p%Dq&CwxxTTONJ9zX"
    "3IrXzHeKA>atA$>$2(<k&P9jDLeb2>p^sOgHnrf<~LL*LOUOgr?Gns(^4977<y6Ax8aQxDa`<U@8f{g5$5QawyQ<ef&Vv6@Kh646"
    "vN6U{{n(NctoR;CGwF2{sK?L`OCQG}~Wi6TXmaI1-lJR(+f5}idC(N%O4-9--"
    "(CwhurqPK__ebgjDiK3tAF9wK#VvrathN$VdhKmtu;-XQQlxwV-zGwm_Fq(uZjMCKvMww!&m?pABw#X5=V!D_i@<hHU5QSo<m?et"
    "DRbsZ7Bj$>EV!l`)ipAApp;#oY5!Z_A#9~n*mWZWdnYdmo7dMC%;zn_kSSePCo5gCeMywU<#4X}hahteZtQU8PJ4LD3Anp=(i;ZH"
    "F*evc5Tg1I$tGG{W6ICt1zt|O5so<|~-"
    "__z0%<D1+1ot0~J0@dXaDOe}FKKLWf1&V~FebRa=MDe;g8NGVdo&2{uZNMI`W2<$AhAOA8=U)orT%}9ex<Y4$M8y}k3Zi2A6u!~|"
    "GHBjTmE$BOrziYv1NH5k(E?%eN^s`>CUCIU~!-`L@svixCO_|i^KFAt7+ft*J@fErm)T1#<h%a^xqq_dHZdA=WM3q<}fW<+-"
    "w1^<uHZo(9+{DrQK@!jX5pmu<WL5ShV<9HT_sk$K+V=K)Ta)VF_>@yB05VT&$WNZKiGAPsfn5^A_!zf%IwB?8BigR?}~+0n+056}"
    "u?UzHFKv&3SL$Z!7%cr{{w$fPU;+Tr8S>S+u;fmScYuKwlQkUINA6rs><E>CmhXdjS7-6V2(c+sfjg-"
    ">dcj_UO>g9nkJUdw_ez9w1-"
    "L=ghiv1fWCHfo@aAbytdC=AA>c{Xpf0IS;MceQ48kV7{LoGKFK&Y*)7tdw_VE(`*kAmOVfjWC>6vSp(?Q9^`(qX<_|0z&VFj=GwG"
    "$S+qFm<(+<S+qLq=5x`a~<@l4~R1fjDN4=h~2e{w$GRIL)ndd0SHZ59tV9{*kqX2b>UJmJbq1&BJJErT)8sJ{C2B=Sim3fu`zq4x"
    "BjnwK){eIMSU<;5|YdOya4y}y02PiKCg;gy4ZNnNsUxCUfOMv@Gw`Khv3v{oRm#=!cZPC)aIY1r;svq@xKhXVeD<@6Xa-Mx`0rX%"
    "GP{&yU*n|EXoA%<%J6SXlW`?G+IibDh<xJ4(eLege^XC+R`2~5o)6$Z2)6?_Q3i65MjM2&ZLFqrOsK8)yVL`ev7|plu=bLECq-"
    "h5I&gACLQp`*(!u3-"
    "M<aE)~b2D=ak|*aD=6GY4os#GGL$$9wQQ7&_w5${)C_imVc3MtBTB?z*)S~3PwEVQZnchQkUtW81MoOMJT(xf`&b*IA`tO(hQXS9"
    "CNlhy<{ccjOp=R%X06m(H=bM^I^!?xN?d9)mC!Te`O2uj?di!&$`+7Y}YW{lLPidiAaDSy>(XR}qHU7&`NpxkiEAOyg5#n!G`qwt"
    "q|8zSmt`PUxAD_p1PNnL<{JWJq{|{+F#k~"))


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        demo = make_demo(VIRKODEMO, os.path.join(cls.tmp.name, "demo"))
        out = os.path.join(cls.tmp.name, "x")
        assert run_tool("export", "--format", "npz", "--out", out, os.path.join(demo, "DemoWord.IDX"))[0] == 0
        cls.good = columns_npz(os.path.join(out, "DemoWord.npz"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def refused(self, data, name, ext=".npz", fmt="npz"):
        folder = tempfile.mkdtemp(dir=self.tmp.name)
        path = os.path.join(folder, "in" + ext)
        with open(path, "wb") as f:
            f.write(data)
        into = os.path.join(folder, "out")
        os.mkdir(into)
        rc, out, err = run_tool("import", "--format", fmt, "--out", os.path.join(into, "NewWord.IDX"), path)
        self.assertEqual(rc, 1, out + err)
        self.assertIn(path, err)
        self.assertIn(name, err)
        self.assertEqual(os.listdir(into), [])

    def test_arrays_no_collection_could_have(self):
        g = self.good
        big = np.concatenate([g["stroke_offsets"][:-1], [10 ** 12]])
        cases = [
            ("x", "wrong shape", {"x": g["x"].reshape(-1, 1)}),
            ("stroke_offsets", "offsets out of range", {"stroke_offsets": big}),
            ("word_stroke_offsets", "offsets falling", {"word_stroke_offsets": g["word_stroke_offsets"][::-1].copy()}),
            ("y", "lying lengths", {"y": g["y"][:-1]}),
            ("x", "NaN", {"x": np.where(np.arange(len(g["x"])) == 3, np.nan, g["x"].astype(float))}),
            ("x", "not integers", {"x": g["x"] + 0.5}),
            ("x", "big-endian", {"x": g["x"].astype(">u2")}),
            ("osw", "beyond its type", {"osw": g["osw"].astype(np.int64) + 2 ** 40}),
            ("char_box", "boxes of 3", {"char_box": g["char_box"][:, :3].copy()}),
            ("text", "missing", {"text": None}),
            ("gbk_offsets", "offsets past the bytes and back", {"gbk_offsets": np.where(
                np.arange(len(g["gbk_offsets"])) == 1, 10 ** 12, g["gbk_offsets"])}),
            ("version", "another version", {"version": np.int64(1)}),
        ]
        for name, why, change in cases:
            with self.subTest(why):
                self.refused(npz_with(g, **change), name)

    def test_containers_that_lie_about_themselves(self):
        data = npz_with(self.good)
        # An .npy header whose shape says more than the member holds.
        buf = io.BytesIO()
        with zipfile.ZipFile(io.BytesIO(data)) as z, zipfile.ZipFile(buf, "w") as w:
            for info in z.infolist():
                b = z.read(info)
                if info.filename == "x.npy":
                    b = b.replace(b"'shape': (", b"'shape': (99999999999", 1)
                w.writestr(info, b)
        self.refused(buf.getvalue(), "x")
        # A member that says it unpacks to far more than its bytes can hold.
        cut = bytearray(data)
        at = cut.rfind(b"PK\x01\x02")
        cut[at + 24:at + 28] = (2 ** 32 - 2).to_bytes(4, "little")
        self.refused(bytes(cut), "npz")
        self.refused(data[: len(data) // 2], "npz")
        self.refused(b"\x89HDF\r\n\x1a\n" + b"\0" * 200, "hdf5", ".h5", "hdf5")
        # The library's fault ends its own process: the file is refused, by
        # our checks of what came back or (where the fault stops it, as under
        # AddressSanitizer) as a file the library could not read.
        self.refused(LIBRARY_FAULT_H5, "nothing was written", ".h5", "hdf5")
        # HDF5 whose texts' offsets run past their bytes, or whose texts are only of variable length.
        h5 = os.path.join(self.tmp.name, "x", "DemoWord.h5")
        if not os.path.exists(h5):
            assert run_tool("export", "--format", "hdf5", "--out", os.path.join(self.tmp.name, "x"),
                            os.path.join(self.tmp.name, "demo", "DemoWord.IDX"))[0] == 0
        for name, change in (("text_utf8_offsets", "past"), ("text", "vlen only")):
            spoilt = os.path.join(self.tmp.name, "spoilt.h5")
            shutil.copyfile(h5, spoilt)
            with h5py.File(spoilt, "r+") as f:
                if change == "past":
                    o = f["text_utf8_offsets"][()]
                    o[1] = 10 ** 12
                    f["text_utf8_offsets"][...] = o
                else:
                    del f["text_utf8"], f["text_utf8_offsets"]
            with open(spoilt, "rb") as f:
                self.refused(f.read(), name, ".h5", "hdf5")
        header = '{"format":"readvirko-ink","version":2,"collection":"C","unit":"word","samples":1}\n'
        self.refused((header + '{"text":"a","x":[NaN]}\n').encode(), "line 2", ".jsonl", "jsonl")
        self.refused((header + '{"text":"a","osw":0,"idx":0,"state":0,"segmented":0,"x":[1],"y":[1],'
                      '"stroke_offsets":[0,5],"mark_point":[],"mark_delay":[]}\n').encode(), "stroke_offsets",
                     ".jsonl", "jsonl")
        self.refused(header.replace('"samples":1', '"samples":3').encode(), "samples", ".jsonl", "jsonl")


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    VIRKODEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
