"""A program's file version and language, as its version resource gives them:
"MAJOR.MINOR.BUILD.REVISION LANGUAGE" (the language 0 when it names none).
    file_version.py PROGRAM"""
import sys, pefile
pe = pefile.PE(sys.argv[1], fast_load=True)
pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
fixed = pe.VS_FIXEDFILEINFO[0]
ms, ls = fixed.FileVersionMS, fixed.FileVersionLS
languages = [int(v.split()[0], 16) for info in pe.FileInfo[0] if info.Key == b"VarFileInfo"
             for var in info.Var for v in var.entry.values()]
print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}", languages[0] if languages else 0)
