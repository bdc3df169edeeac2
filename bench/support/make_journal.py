#!/usr/bin/env python3
# The journal lines of JOBS finished photo jobs, byte for byte as JournalStartBench.cpp writes them
# (six a job), for the benches that start the program with a long journal.
#   make_journal.py OUTPUT_ROOT JOBS JOURNAL NAMES
# OUTPUT_ROOT is where the lines say the copies and originals are; NAMES a file of item identifiers
# (one a line) that the first jobs take, /dev/null for none.
import sys
root, jobs, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
named = open(sys.argv[4]).read().split()
def ident(i): return named[i] if i < len(named) else "%08X-4B1C-4D2E-9F3A-%012X/L0/001" % (i * 2654435761 % 0xffffffff, i)
with open(path, "w") as f:
    for i in range(jobs):
        item, name, copy_id = ident(i), "IMG_%d" % (1000 + i), ident(i + 50000000)
        copy = f"{root}/Compressed/{name}__Pressbloom.heic"
        original = f"{root}/Originals/2024/06/{name}.HEIC"
        at = 1760000000.0 + i * 7.25
        def line(status, offset, rest):
            f.write('{"timestamp":%r,"status":"%s","assetIdentifier":"%s","filename":"%s.HEIC",%s}\n'
                    % (at + offset, status, item, name, rest))
        line("placing", 0, f'"compressedPath":"{copy}","kind":"photo","placedFrom":"{root}/Temp/job-{item[:8]}/'
             f'{name}__Pressbloom.1a2b3c4d.heic","placedFile":"2049:{4000000 + i}:1204332:1760000000.123456789"')
        line("imported", 1.5, f'"importedAssetIdentifier":"{copy_id}","kind":"photo"')
        line("fields_copied", 2.1, f'"importedAssetIdentifier":"{copy_id}","fieldsCopied":true,"kind":"photo"')
        line("archiving", 2.6, f'"originalPath":"{original}","kind":"photo","placedFrom":"{root}/Temp/export-{item[:8]}/'
             f'{name}.HEIC","placedFile":"2049:{5000000 + i}:3204332:1760000000.223456789"')
        line("archived", 3.0, f'"originalPaths":["{original}"],"kind":"photo"')
        line("validated", 3.2, '"sourceSize":3204332,"destinationSize":1204332,"savingBytes":2000000,'
             f'"elapsedSeconds":3.2,"warnings":[],"compressedPath":"{copy}","originalPaths":["{original}"],'
             f'"importedAssetIdentifier":"{copy_id}","importVerified":true,"fieldsCopied":true,"kind":"photo"')
