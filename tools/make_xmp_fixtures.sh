#!/usr/bin/env bash
# Writes the XMP metadata fixtures tests/data/xmp_*.pdf, one page each, /Info with a /Title and
# an /Author, and the catalog's /Metadata stream holding:
#   xmp_plain.pdf      a packet (uncompressed) with dc:title, dc:creator, pdf:Producer as an
#                      attribute and a property of a namespace of its own (ex:Other), padded
#   xmp_flate.pdf      the same packet, Flate-compressed
#   xmp_broken.pdf     a packet that is not well-formed XML
#   xmp_runlength.pdf  the packet under /RunLengthDecode, a filter the library does not undo
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/tests/data"
mkdir -p "$out"

python3 - "$out" <<'PY'
import sys
import zlib

out = sys.argv[1]

PACKET = (
    '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
    '<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
    ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
    '  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"\n'
    '    xmlns:pdf="http://ns.adobe.com/pdf/1.3/" xmlns:ex="http://example.org/ns/"\n'
    '    pdf:Producer="Old Producer">\n'
    '   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Old Title</rdf:li></rdf:Alt></dc:title>\n'
    '   <dc:creator><rdf:Seq><rdf:li>Old Author</rdf:li></rdf:Seq></dc:creator>\n'
    '   <ex:Other>kept</ex:Other>\n'
    '  </rdf:Description>\n'
    ' </rdf:RDF>\n'
    '</x:xmpmeta>\n' + (' ' * 99 + '\n') * 10 + '<?xpacket end="w"?>'
).encode('utf-8')


def run_length(data):
    # Literal runs of up to 128 bytes, then the end-of-data byte.
    encoded = bytearray()
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        encoded.append(len(chunk) - 1)
        encoded += chunk
    encoded.append(128)
    return bytes(encoded)


def write(name, metadata, filter_name):
    head = b'<< /Type /Metadata /Subtype /XML /Length %d' % len(metadata)
    if filter_name:
        head += b' /Filter /' + filter_name
    objects = [
        b'<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>',
        b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>',
        head + b' >>\nstream\n' + metadata + b'\nendstream',
        b'<< /Title (Old Title) /Author (Old Author) /Producer (Old Producer) >>',
    ]
    b = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offsets = []
    for num, body in enumerate(objects, 1):
        offsets.append(len(b))
        b += b'%d 0 obj\n' % num + body + b'\nendobj\n'
    xref = len(b)
    b += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for offset in offsets:
        b += b'%010d 00000 n \n' % offset
    b += b'trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    with open(f'{out}/{name}', 'wb') as f:
        f.write(b)


write('xmp_plain.pdf', PACKET, None)
write('xmp_flate.pdf', zlib.compress(PACKET), b'FlateDecode')
write('xmp_broken.pdf', PACKET.replace(b'</dc:title>', b''), None)
write('xmp_runlength.pdf', run_length(PACKET), b'RunLengthDecode')
PY
