#!/usr/bin/env python3
"""The Group Policy templates against each other and against the policy code: every string and
presentation the ADMX names exists in the ADML, each presentation's controls fit the elements they
show, and the policy writes the key, value name and type that policy/site_policy.cpp reads.
With a packages folder, the shipped copies must be the source's.
  policy_templates.py <source folder> [packages folder]"""
import filecmp
import os
import re
import sys
import xml.etree.ElementTree as ET

NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
# The ADMX element that writes each registry type, and the ADML control that shows it.
ELEMENT_TYPE = {"multiText": "REG_MULTI_SZ", "text": "REG_SZ", "decimal": "REG_DWORD", "enum": None, "list": None}
CONTROL_OF = {"multiText": "multiTextBox", "text": "textBox", "decimal": "decimalTextBox", "enum": "dropdownList",
              "list": "listBox", "boolean": "checkBox"}
TEMPLATES = ("talvex.admx", os.path.join("en-US", "talvex.adml"))

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)


def local(tag):
    return tag.split("}")[-1]


def elements_of(policy):
    found = policy.find("p:elements", NS)
    return list(found) if found is not None else []


def policy_code(source):
    """The key, the value name and the registry types the policy code reads, from its own text."""
    text = open(os.path.join(source, "policy", "site_policy.cpp"), encoding="utf-8").read()
    constant = lambda name: re.search(r"const wchar_t %s\[\] = L\"((?:[^\"\\]|\\.)*)\";" % name, text).group(1)
    key = constant("kPolicyKey").replace("\\\\", "\\")
    value = constant("kAllowedSitesValue")
    types = set(re.findall(r"type != (REG_\w+)", text))
    return key, value, types


def main():
    source = sys.argv[1]
    packages = sys.argv[2] if len(sys.argv) > 2 else None
    folder = os.path.join(source, "packaging", "policy-templates")
    admx = ET.parse(os.path.join(folder, TEMPLATES[0])).getroot()
    adml = ET.parse(os.path.join(folder, TEMPLATES[1])).getroot()

    strings = {s.get("id"): (s.text or "") for s in adml.iterfind("p:resources/p:stringTable/p:string", NS)}
    presentations = {p.get("id"): p for p in adml.iterfind("p:resources/p:presentationTable/p:presentation", NS)}
    text_of_admx = ET.tostring(admx, encoding="unicode")
    named_strings = set(re.findall(r"\$\(string\.([^)]+)\)", text_of_admx))
    named_presentations = set(re.findall(r"\$\(presentation\.([^)]+)\)", text_of_admx))
    check(named_strings and not named_strings - set(strings),
          "every string the ADMX names is in the ADML (missing: %s)" % sorted(named_strings - set(strings)))
    check(not set(strings) - named_strings, "every string of the ADML is used (unused: %s)" % sorted(set(strings) - named_strings))
    check(all(strings[s].strip() for s in named_strings & set(strings)), "no string is empty")
    check(named_presentations and not named_presentations - set(presentations),
          "every presentation the ADMX names is in the ADML (missing: %s)" % sorted(named_presentations - set(presentations)))

    categories = {c.get("name") for c in admx.iterfind("p:categories/p:category", NS)}
    supported = {d.get("name") for d in admx.iterfind("p:supportedOn/p:definitions/p:definition", NS)}
    for ref in admx.iterfind(".//p:parentCategory", NS):
        check(ref.get("ref") in categories, "category %s is defined" % ref.get("ref"))
    policies = list(admx.iterfind("p:policies/p:policy", NS))
    for policy in policies:
        name = policy.get("name")
        check(policy.find("p:supportedOn", NS) is not None and policy.find("p:supportedOn", NS).get("ref") in supported,
              "%s names a defined supported-on" % name)
        check(policy.find("p:parentCategory", NS) is not None, "%s has a category" % name)
        check(policy.get("explainText", "").startswith("$(string."), "%s has an explanation" % name)
        elements = elements_of(policy)
        presentation = presentations.get(re.sub(r"^\$\(presentation\.(.*)\)$", r"\1", policy.get("presentation", "")))
        controls = {c.get("refId"): local(c.tag) for c in (presentation if presentation is not None else [])}
        ids = {e.get("id"): local(e.tag) for e in elements}
        check(set(controls) == set(ids), "%s: the presentation shows exactly its elements (%s against %s)" % (name, sorted(controls), sorted(ids)))
        for element_id, kind in ids.items():
            check(controls.get(element_id) == CONTROL_OF.get(kind), "%s: %s is shown by a %s" % (name, element_id, CONTROL_OF.get(kind)))

    # The policy Talvex reads: its key, value name and a type the code accepts, written by one element.
    key, value, types = policy_code(source)
    writers = [(p, e) for p in policies for e in elements_of(p) if e.get("valueName") == value]
    check(len(writers) == 1, "one element writes %s (found %d)" % (value, len(writers)))
    if writers:
        policy, element = writers[0]
        written = ELEMENT_TYPE.get(local(element.tag))
        check(policy.get("key", "").lower() == key.lower(), "the key is the code's %s (template: %s)" % (key, policy.get("key")))
        check(element.get("key") in (None, policy.get("key")), "the element keeps the policy's key")
        check(written == "REG_MULTI_SZ" and written in types,
              "the element writes %s, a type the code reads (%s)" % (written, ", ".join(sorted(types))))
        check(policy.get("class") in ("Machine", "Both"), "the policy is set for the machine (class %s)" % policy.get("class"))

    if packages:
        shipped = os.path.join(packages, "policy-templates")
        for name in TEMPLATES:
            there = os.path.join(shipped, name)
            check(os.path.isfile(there) and filecmp.cmp(there, os.path.join(folder, name), shallow=False),
                  "%s is shipped beside the packages" % name)

    print("policy templates: %d failure(s)" % len(failures) if failures else "TALVEX-POLICY-TEMPLATES-PASSED")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
