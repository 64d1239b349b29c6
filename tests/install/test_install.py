#!/usr/bin/env python3
"""Installs the build folder under a temporary prefix and checks what a desktop
and a packager find there: the programs, the icon at every size, the desktop
entry, the file type of the index files, the AppStream metainfo, the manual
pages and the licence, each valid and all naming each other alike.

test_install.py CMAKE BUILD_DIR VERSION
"""
import configparser
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

CMAKE, BUILD, VERSION = sys.argv[1:4]
APP_ID = "io.github.readvirko.ReadVIRKO"
MIME_TYPE = "application/x-readvirko-index"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# The commands virkotool has; any its --help lists besides must be in the page too.
COMMANDS = {"info", "dump", "find", "validate", "export", "segment", "import", "recover", "stats", "review"}
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


def run(*args, **kw):
    return subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="virko-install-")
        cls.prefix = os.path.join(cls.tmp.name, "usr")
        done = run(CMAKE, "--install", BUILD, "--prefix", cls.prefix)
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout)
        cls.share = os.path.join(cls.prefix, "share")
        cls.desktop = os.path.join(cls.share, "applications", APP_ID + ".desktop")
        cls.metainfo = os.path.join(cls.share, "metainfo", APP_ID + ".metainfo.xml")
        cls.mime = os.path.join(cls.share, "mime", "packages", APP_ID + ".xml")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        p = os.path.join(self.prefix, *parts)
        self.assertTrue(os.path.isfile(p), f"not installed: {os.path.relpath(p, self.prefix)}")
        return p

    def tool(self, name):
        exe = shutil.which(name)
        if not exe:
            self.skipTest(f"{name} is not installed (scripts/setup.sh installs it)")
        return exe

    def test_the_programs_run_from_bin_and_tell_the_version(self):
        for program in ("ReadVIRKO", "virkotool"):
            exe = self.path("bin", program)
            self.assertTrue(os.access(exe, os.X_OK), program)
            done = run(exe, "--version")
            self.assertEqual((done.returncode, done.stdout), (0, f"{program} {VERSION}\n"))

    def test_the_icon_is_in_hicolor_at_every_size(self):
        svg = self.path("share", "icons", "hicolor", "scalable", "apps", APP_ID + ".svg")
        self.assertTrue(ET.parse(svg).getroot().tag.endswith("svg"))
        for size in ICON_SIZES:
            png = self.path("share", "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
            with open(png, "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", png)
            self.assertEqual(struct.unpack(">II", head[16:24]), (size, size), png)

    def test_the_desktop_entry_opens_index_files_with_the_program(self):
        entry = configparser.RawConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.path("share", "applications", APP_ID + ".desktop"), encoding="utf-8")
        e = entry["Desktop Entry"]
        self.assertEqual(e["Exec"].split()[0], "ReadVIRKO")
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "bin", e["Exec"].split()[0])))
        self.assertEqual(e["Icon"], APP_ID)
        self.assertIn(MIME_TYPE, e["MimeType"].split(";"))
        # One main category (Education); DataVisualization goes with it.
        self.assertEqual(e["Categories"], "Education;DataVisualization;")
        for key in ("Name", "Name[zh_CN]", "GenericName", "GenericName[zh_CN]"):
            self.assertTrue(e.get(key), key)

    def test_desktop_file_validate_accepts_the_entry(self):
        done = run(self.tool("desktop-file-validate"), self.path("share", "applications", APP_ID + ".desktop"))
        self.assertEqual(done.returncode, 0, done.stdout)
        # Not even a hint.
        self.assertEqual(done.stdout, "")

    def test_the_metainfo_is_valid_and_names_this_release(self):
        meta = self.path("share", "metainfo", APP_ID + ".metainfo.xml")
        root = ET.parse(meta).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("project_license"), "MIT")
        self.assertEqual(root.find("launchable").text, APP_ID + ".desktop")
        self.assertEqual([r.get("version") for r in root.iter("release")][:1], [VERSION])
        self.assertEqual({b.text for b in root.iter("binary")}, {"ReadVIRKO", "virkotool"})
        self.assertIn(MIME_TYPE, [m.text for m in root.iter("mediatype")])
        done = run(self.tool("appstreamcli"), "validate", "--no-net", meta)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertNotRegex(done.stdout, r"(?m)^[EW]: ")

    def test_the_file_type_goes_by_the_extension_in_any_case_and_yields_to_others(self):
        root = ET.parse(self.path("share", "mime", "packages", APP_ID + ".xml")).getroot()
        types = root.findall(MIME_NS + "mime-type")
        self.assertEqual([t.get("type") for t in types], [MIME_TYPE])
        globs = types[0].findall(MIME_NS + "glob")
        self.assertEqual([(g.get("pattern"), g.get("case-sensitive")) for g in globs], [("*.idx", "false")])
        # Below the default of 50: .idx also names subtitle indexes, which keep their type.
        self.assertLess(int(globs[0].get("weight")), 50)

    def test_the_mime_database_takes_the_glob_in_any_case_at_its_low_weight(self):
        exe = self.tool("update-mime-database")
        mime = os.path.join(self.tmp.name, "mime")
        os.makedirs(os.path.join(mime, "packages"), exist_ok=True)
        shutil.copy(self.path("share", "mime", "packages", APP_ID + ".xml"), os.path.join(mime, "packages"))
        done = run(exe, mime)
        self.assertEqual(done.returncode, 0, done.stdout)
        with open(os.path.join(mime, "globs2"), encoding="utf-8") as f:
            lines = [l.strip() for l in f if not l.startswith("#")]
        # A case-insensitive glob is stored lower case, without the ":cs" flag.
        self.assertIn(f"20:{MIME_TYPE}:*.idx", lines)

    def test_the_manual_pages_come_from_the_programs_usage(self):
        virkotool = self.path("bin", "virkotool")
        listed = set()
        in_list = False
        for line in run(virkotool, "--help").stdout.splitlines():
            if line.strip() and not line.startswith(" "):
                in_list = line.startswith("Subcommands")
            elif in_list and line.strip():
                listed.add(line.split()[0])
        self.assertLessEqual(COMMANDS, listed)
        page = self.page("virkotool")
        self.assertTrue(page.startswith('.TH "VIRKOTOOL" 1'))
        self.assertIn(f"virkotool {VERSION}", page)
        for command in sorted(listed):
            self.assertIn(f".SS virkotool {command}\n", page, command)
            usage = run(virkotool, command, "--help").stdout
            synopsis = re.search(r"Usage: (.*)", usage).group(1).replace("-", "\\-")
            self.assertIn(synopsis, page, command)
        page = self.page("ReadVIRKO")
        self.assertTrue(page.startswith('.TH "READVIRKO" 1'))
        for option in ("\\-\\-help", "\\-\\-version"):
            self.assertIn(option, page)

    def gzipped(self, *parts):
        """The text of a file installed compressed as lintian wants it: at
        the highest level, with neither a name nor a time in its header."""
        path = self.path(*parts)
        with open(path, "rb") as f:
            head = f.read(10)
        self.assertEqual(head[:3], b"\x1f\x8b\x08", path)
        self.assertEqual(head[3] & 0x08, 0, f"{path}: a file name in the gzip header")
        self.assertEqual(head[4:8], bytes(4), f"{path}: a time in the gzip header")
        self.assertEqual(head[8], 2, f"{path}: not compressed at the highest level")
        with gzip.open(path, "rt", encoding="utf-8") as f:
            return f.read()

    def page(self, program):
        self.assertFalse(os.path.exists(os.path.join(self.share, "man", "man1", program + ".1")),
                         "the page is installed uncompressed too")
        return self.gzipped("share", "man", "man1", program + ".1.gz")

    def sections(self, program):
        page = self.page(program)
        parts = re.split(r'(?m)^\.SH "?([^"\n]*)"?\n', page)
        return dict(zip(parts[1::2], parts[2::2]))

    @staticmethod
    def terms(section):
        return re.findall(r"(?m)^\.TP\n\\fB(.*)\\fR$", section)

    def test_every_option_is_one_item_of_the_list(self):
        # A description wrapped onto a second line stays in its item, not a term of its own.
        for program in ("ReadVIRKO", "virkotool"):
            options = self.sections(program)["OPTIONS"]
            terms = self.terms(options)
            self.assertTrue(terms, program)
            for term in terms:
                self.assertTrue(term.startswith("\\-"), f"{program}: {term!r} is not an option")
            self.assertIn("\\fB\\-\\-lang en|zh\\fR", options, program)

    def test_the_pages_say_the_exit_status_and_the_files(self):
        cases = (
            ("ReadVIRKO", ["0", "1", "2"],
             ["VIRKO2008\\-SampleWords.OSW", "~/.config/ReadVIRKO/ReadVIRKO.conf", "NAME.IDX\\-journal"],
             ["$XDG_DATA_HOME/ReadVIRKO", "$XDG_DATA_DIRS", "/usr/share/ReadVIRKO", "working folder", "beside INDEXFILE"]),
            ("virkotool", [f"virkotool {c}" for c in sorted(COMMANDS)],
             ["NAME.IDX\\-journal", "NAME.IDX.bak, NAME.DAT.bak, NAME.SDX.bak, NAME.SGM.bak"],
             ["virkotool recover NAME.IDX"]),
        )
        for program, statuses, files, said in cases:
            with self.subTest(program=program):
                sections = self.sections(program)
                names = list(sections)
                self.assertLess(names.index("EXIT STATUS"), names.index("FILES"))
                self.assertLess(names.index("FILES"), names.index("SEE ALSO"))
                # Each command under the one item that says its statuses.
                listed = [t for term in self.terms(sections["EXIT STATUS"]) for t in term.split(", ")]
                self.assertEqual(sorted(listed), sorted(statuses))
                self.assertLessEqual(set(files), set(self.terms(sections["FILES"])))
                for text in said:
                    self.assertIn(text, sections["FILES"])
                # Said once: not also under each command.
                self.assertNotIn("Exit status", sections.get("COMMANDS", ""))

    def test_man_renders_the_pages_without_complaint(self):
        man = self.tool("man")
        for program in ("ReadVIRKO", "virkotool"):
            page = self.path("share", "man", "man1", program + ".1.gz")
            done = subprocess.run([man, "--warnings", "-l", "-P", "cat", page], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual((done.returncode, done.stderr), (0, ""), program)
            self.assertIn(program.upper() + "(1)", done.stdout)

    def test_the_licence_is_installed_once_as_copyright(self):
        doc = os.path.join(self.share, "doc", "readvirko")
        with open(self.path("share", "doc", "readvirko", "copyright"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("MIT License"))
        self.assertEqual(sorted(os.listdir(doc)), ["changelog.gz", "copyright"])

    def test_the_changelog_is_a_native_packages_for_this_version(self):
        changelog = self.gzipped("share", "doc", "readvirko", "changelog.gz")
        first, *rest = changelog.splitlines()
        self.assertEqual(first, f"readvirko ({VERSION}) unstable; urgency=medium")
        # The trailer: " -- Name <address>  RFC 2822 date", two spaces before the date.
        trailer = [l for l in rest if l.startswith(" -- ")][0]
        self.assertRegex(trailer, r"^ -- [^<]+ <[^>]+@[^>]+>  [A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} [+-]\d{4}$")
        self.assertTrue(any(l.startswith("  * ") for l in rest))
        if shutil.which("dpkg-parsechangelog"):
            done = run("dpkg-parsechangelog", "-l", "-", "-S", "Version", input=changelog)
            self.assertEqual((done.returncode, done.stdout.strip()), (0, VERSION), done.stdout)

    def test_the_python_module_is_where_debians_python_finds_it(self):
        if not os.path.isdir(os.path.join(BUILD, "python", "readvirko")):
            self.skipTest("this build has no Python module (a sanitizer build)")
        # Under /usr it goes to lib/python3/dist-packages; under any other prefix
        # to lib/python3.X/dist-packages, which Debian's python3 has on its path
        # for /usr/local.
        minor = "python%d.%d" % sys.version_info[:2]
        site = os.path.join(self.prefix, "lib", minor, "dist-packages")
        for name in ("__init__.py", "__init__.pyi", "py.typed"):
            self.path("lib", minor, "dist-packages", "readvirko", name)
        # No search path of the build's left in it (lintian refuses one).
        readelf = shutil.which("readelf")
        for module in os.listdir(os.path.join(site, "readvirko")):
            if readelf and module.endswith(".so"):
                dynamic = run(readelf, "-d", os.path.join(site, "readvirko", module)).stdout
                self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)", module)
        with tempfile.TemporaryDirectory() as data:
            with open(os.path.join(data, "Set00001.IDX"), "wb") as f:
                f.write(bytes(4))
            open(os.path.join(data, "Set00001.DAT"), "wb").close()
            done = run(sys.executable, "-c",
                       "import readvirko, sys; c = readvirko.open(sys.argv[1]); print(readvirko.__file__, len(c))",
                       os.path.join(data, "Set00001.IDX"), cwd=data,
                       env=dict(os.environ, PYTHONPATH=site))
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(done.stdout.split(), [os.path.join(site, "readvirko", "__init__.py"), "0"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
