#!/usr/bin/env python3
"""Turns what self-registration wrote in a clean prefix into the package's Registry rows: a WiX
fragment with the component group TalvexRegistration. The module's paths become the file's
formatted references, so the installed keys read as those of regsvr32 from the install folder."""
import argparse
import os
import sys
import uuid
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reg_export  # noqa: E402

WOW_NODE = "WOW6432NODE\\"
NAMESPACE = uuid.UUID("6f1c7e0a-3d4b-4c59-9a57-2b8e4f0d9c11")
TYPELIB_FLAG_HAS_DISK_IMAGE = 8


def classify(key, arch):
    """(group, the key as the package writes it), or None for a row to leave out. The groups:
    "library": the type library's name, flags and help folder (one key in both registry views) and
    the interfaces of the 32-bit view, which a 64-bit registration writes too. Every package has
    them in one 32-bit component of one GUID, so they stay until the last package goes.
    "progids": the ProgIDs, which Windows shares between the views (Wine does not).
    "view": the class keys, the 64-bit view's interfaces and the library's win32/win64 path."""
    upper = key.upper()
    in_wow = upper.startswith(WOW_NODE)
    bare, bare_upper = (key[len(WOW_NODE):], upper[len(WOW_NODE):]) if in_wow else (key, upper)
    if in_wow and bare_upper.startswith("TYPELIB\\"):
        return None  # the type library key is one in both views; the export shows it twice
    if in_wow and not bare_upper.startswith("INTERFACE\\"):
        sys.exit("harvest: registration wrote an unexpected key in the 32-bit view: " + key)
    if bare_upper.startswith("INTERFACE\\"):
        return ("library", canonical(bare)) if in_wow or arch == "x86" else ("view", key)
    if bare_upper.startswith("TYPELIB\\"):
        if key.count("\\") == 2 or upper.endswith(("\\FLAGS", "\\HELPDIR")):
            return "library", canonical(key)
        return "view", key
    if bare_upper.startswith("CLSID\\"):
        return "view", key
    return "progids", key


def canonical(key):
    """The key with its first part in one spelling (the loader writes "Typelib" or "TypeLib")."""
    first, _, rest = key.partition("\\")
    spelled = {"TYPELIB": "TypeLib", "INTERFACE": "Interface", "CLSID": "CLSID"}.get(first.upper(), first)
    return spelled + "\\" + rest if rest else spelled


def formatted(text):
    """MSI formatted text: brackets escaped, a leading # kept as text."""
    text = text.replace("[", "\x00").replace("]", "[\\]]").replace("\x00", "[\\[]")
    return "#" + text if text.startswith("#") else text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--module", required=True, help="the DLL's long path in the clean prefix")
    parser.add_argument("--arch", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    tree = reg_export.added(reg_export.read(args.before), reg_export.read(args.after))
    if not tree:
        sys.exit("harvest: registration wrote nothing")
    module = args.module
    folder = module.rsplit("\\", 1)[0]
    short = None
    for key, values in tree.items():
        if key.lower().endswith("\\inprocserver32") and values.get(""):
            short = values[""]
    if not short:
        sys.exit("harvest: no InprocServer32 path")

    def data_of(key, data):
        if data.startswith("<raw>"):
            sys.exit("harvest: %s holds a value that is not a string: %s" % (key, data))
        if key.lower().endswith("\\flags") and data.isdigit():
            # Wine's loader marks every library read from a file; the library's own flags are written.
            return str(int(data) & ~TYPELIB_FLAG_HAS_DISK_IMAGE)
        out = formatted(data)
        for path, reference in ((module, "[#TalvexDll]"), (short, "[!TalvexDll]")):
            out = out.replace(formatted(path), reference)
        if data == folder:
            out = "[INSTALLDIR]"
        return out

    groups = {"library": [], "progids": [], "view": []}
    kept = {k: classify(k, args.arch) for k in tree}
    for _, key in sorted((place[1].lower(), k) for k, place in kept.items() if place):
        group, written_as = kept[key]
        rows = groups[group]
        # A key that holds nothing is made and removed by a row of its own; the others come and go
        # with their values (the installer removes keys that its removals leave empty).
        if not tree[key] and not any(k.lower().startswith(key.lower() + "\\") for k in tree):
            rows.append('<RegistryValue Root="HKCR" Key=%s Name="*" Type="string" Value="" />' % quoteattr(written_as))
        for name, data in sorted(tree[key].items()):
            name_attr = ' Name=%s' % quoteattr(name) if name else ""
            rows.append('<RegistryValue Root="HKCR" Key=%s%s Type="string" Value=%s />'
                        % (quoteattr(written_as), name_attr, quoteattr(data_of(key, data))))

    # (id, GUID name, 64-bit, group, condition). The 32-bit components are the same in every package.
    # Windows shares the ProgIDs between the views, so a 32-bit component serves both bitnesses there;
    # where the 32-bit view keeps class keys apart (Wine), the x64 package writes them 64-bit
    # (CLASSESSHARED: product.wxs). Wine counts a package as a client of a component that its
    # condition kept out, and skips a component whose condition is false at removal: the last
    # package to go takes the 32-bit ProgIDs with it.
    components = [("type_library", "type-library-32-bit-view", False, "library", None),
                  ("progids", "progids-32-bit-view", False, "progids",
                   'CLASSESSHARED OR REMOVE~="ALL"' if args.arch == "x64" else None),
                  ("classes_" + args.arch, "classes-" + args.arch, args.arch == "x64", "view", None)]
    if args.arch == "x64":
        components.append(("progids_x64", "progids-x64", True, "progids", "NOT CLASSESSHARED"))

    with open(args.out, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n')
        out.write("<!-- Generated by packaging/harvest_registration.py from a clean prefix; do not edit. -->\n")
        out.write('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">\n  <Fragment>\n')
        out.write('    <DirectoryRef Id="INSTALLDIR">\n')
        names = []
        for name, guid_name, win64, group, _ in components:
            rows = list(groups[group])
            if not rows:
                continue
            guid = str(uuid.uuid5(NAMESPACE, "Talvex/" + guid_name)).upper()
            key_path = next(i for i, row in enumerate(rows) if 'Name="*"' not in row)
            rows[key_path] = rows[key_path].replace(" />", ' KeyPath="yes" />', 1)
            names.append(name)
            out.write('      <Component Id="%s" Guid="%s" Win64="%s">\n' % (name, guid, "yes" if win64 else "no"))
            for row in rows:
                out.write("        %s\n" % row)
            out.write("      </Component>\n")
        out.write('    </DirectoryRef>\n    <ComponentGroup Id="TalvexRegistration">\n')
        for name in names:
            out.write('      <ComponentRef Id="%s" />\n' % name)
        out.write("    </ComponentGroup>\n  </Fragment>\n</Wix>\n")
    # Component conditions, which wixl cannot write: build-packages.sh applies this beside the fragment.
    with open(os.path.splitext(args.out)[0] + ".sql", "w", encoding="utf-8") as out:
        out.write("# Generated by packaging/harvest_registration.py: the components' conditions.\n")
        for name, _, _, group, condition in components:
            if condition and groups[group]:
                out.write("UPDATE `Component` SET `Condition` = '%s' WHERE `Component` = '%s'\n" % (condition, name))


if __name__ == "__main__":
    main()
