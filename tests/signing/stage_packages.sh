#!/usr/bin/env bash
# stage_packages.sh STAGE KEYS KERNEL WINE_RUN WINDOWS_TOOL NATIVE_TOOL OPENSSL_SIGN PROBE_KERNEL LISTED_LIBRARY
# Lays out the packages that the signed-package tests install: packed by the Windows tool under
# Wine, signed by the openssl command-line tool; two packed and signed by the native tool, the
# second a kernel that imports a listed library and libraries from the host's folder; and two
# signed by the Windows tool, one with a key pair of its own making.
set -euo pipefail
stage=$1 keys=$2 kernel=$3 wine_run=$4 windows_tool=$5 native_tool=$6 openssl_sign=$7 probe=$8 listed=$9

rm -rf "$stage"
mkdir -p "$stage/p123" "$stage/p124" "$stage/tool123" "$stage/probe125" "$stage/signatures"
for folder in p123 p124 tool123; do cp "$kernel" "$stage/$folder/zandor.dll"; done
"$wine_run" "$windows_tool" pack "Z:$stage/p123" --version 123 >/dev/null
"$wine_run" "$windows_tool" pack "Z:$stage/p124" --version 124 >/dev/null

"$openssl_sign" "$keys/test.key.pem" "$stage/p123/fileinfo.dat" 123 "$stage/signatures/openssl.sig"
"$openssl_sign" "$keys/other.key.pem" "$stage/p123/fileinfo.dat" 123 "$stage/signatures/other-key.sig"
# A manifest made for version 124 with the signature it would have as version 123.
"$openssl_sign" "$keys/test.key.pem" "$stage/p124/fileinfo.dat" 123 "$stage/signatures/p124-as-123.sig"

"$native_tool" pack "$stage/tool123" --version 123 --sign "$keys/test.key.pem" >/dev/null

cp "$probe" "$stage/probe125/zandor.dll"
cp "$listed" "$stage/probe125/zxlisted.dll"
"$native_tool" pack "$stage/probe125" --version 125 --sign "$keys/test.key.pem" >/dev/null

# Signed on Windows: by the Windows tool with the test key, which the signed library checks, and
# with a key pair the Windows tool made itself.
mkdir -p "$stage/win123" "$stage/winkey123"
for folder in win123 winkey123; do cp "$kernel" "$stage/$folder/zandor.dll"; done
"$wine_run" "$windows_tool" pack "Z:$stage/win123" --version 123 --sign "Z:$keys/test.key.pem" >/dev/null
"$wine_run" "$windows_tool" keygen --out "Z:$stage/winkeys/win" >/dev/null
"$wine_run" "$windows_tool" pack "Z:$stage/winkey123" --version 123 >/dev/null
"$wine_run" "$windows_tool" sign "Z:$stage/winkey123" --version 123 --key "Z:$stage/winkeys/win.key.pem" >/dev/null
