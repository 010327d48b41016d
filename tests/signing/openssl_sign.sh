#!/usr/bin/env bash
# openssl_sign.sh KEY.pem MANIFEST VERSION OUT: the package signature of MANIFEST (a fileinfo.dat)
# installed as VERSION, made with the openssl command-line tool alone: SHA-256 over the context
# text and its zero byte, the version least significant byte first, and the manifest's bytes;
# written to OUT as r then s, 32 bytes each, most significant first.
set -euo pipefail
key=$1 manifest=$2 version=$3 out=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

byte() { printf "\\x$(printf %02x "$1")"; }
{
  printf 'zandorEx package signature v1\0'
  byte $((version & 255)); byte $((version >> 8 & 255)); byte $((version >> 16 & 255)); byte $((version >> 24 & 255))
  cat "$manifest"
} >"$work/message"
openssl dgst -sha256 -sign "$key" -out "$work/signature.der" "$work/message"

# The DER form is a sequence of the two integers; each becomes exactly 32 bytes.
hex=""
while read -r value; do
  value=${value#"${value%%[!0]*}"}
  ((${#value} <= 64)) || { echo "openssl_sign.sh: integer longer than 32 bytes" >&2; exit 1; }
  hex+=$(printf '%64s' "$value" | tr ' ' 0)
done < <(openssl asn1parse -inform DER -in "$work/signature.der" | sed -n 's/.*INTEGER *:\([0-9A-Fa-f]*\).*/\1/p')
((${#hex} == 128)) || { echo "openssl_sign.sh: expected two integers, got $hex" >&2; exit 1; }
printf "$(sed 's/../\\x&/g' <<<"$hex")" >"$out"
