#!/usr/bin/env bash
# sign_across_tools.sh WORK KEYS KERNEL WINE_RUN WINDOWS_TOOL NATIVE_TOOL
# The Windows tool (bcrypt.dll under Wine) and the Linux tool (libcrypto) sign with each other's key
# files and check each other's signatures; the openssl command-line tool reads the Windows tool's keys.
set -euo pipefail
work=$1 keys=$2 kernel=$3 wine_run=$4 windows_tool=$5 native_tool=$6
win() { "$wine_run" "$windows_tool" "$@"; }
fail() { echo "sign_across_tools.sh: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
win keygen --out "Z:$work/keys/win" >/dev/null
"$native_tool" keygen --out "$work/keys/linux" >/dev/null

# The Windows tool's key files are what libcrypto writes for the same key.
openssl pkey -in "$work/keys/win.key.pem" -pubout | cmp - "$work/keys/win.pub.pem" ||
  fail "openssl derives another public key file from the Windows tool's private key"
openssl pkey -in "$work/keys/win.key.pem" | cmp - "$work/keys/win.key.pem" ||
  fail "openssl writes the Windows tool's private key otherwise"

# verify WHO DIR VERSION PUB: the tool's verdict on the signature must be valid.
verify() {
  local who=$1 dir=$2 version=$3 pub=$4 out
  if [[ $who == windows ]]; then
    out=$(win verify "Z:$dir" --version "$version" --public-key "Z:$pub") || fail "$who verify failed: $out"
  else
    out=$("$native_tool" verify "$dir" --version "$version" --public-key "$pub") || fail "$who verify failed: $out"
  fi
  grep -q "^signature: valid " <<<"$out" || fail "$who verify: $out"
  echo "$who verify $(basename "$dir") under $(basename "$pub"): valid"
}

# Each tool signs with each tool's key; both tools check every signature.
for signer in windows linux; do
  for key in win linux; do
    dir=$work/$signer-$key
    mkdir -p "$dir"
    cp "$kernel" "$dir/zandor.dll"
    if [[ $signer == windows ]]; then
      win pack "Z:$dir" --version 42 --sign "Z:$work/keys/$key.key.pem" >/dev/null
    else
      "$native_tool" pack "$dir" --version 42 --sign "$work/keys/$key.key.pem" >/dev/null
    fi
    verify windows "$dir" 42 "$work/keys/$key.pub.pem"
    verify linux "$dir" 42 "$work/keys/$key.pub.pem"
  done
done

# The key of the signed library's tests, made by the openssl tool, signs on Windows too.
mkdir -p "$work/windows-test"
cp "$kernel" "$work/windows-test/zandor.dll"
win pack "Z:$work/windows-test" --version 9 >/dev/null
win sign "Z:$work/windows-test" --version 9 --key "Z:$keys/test.key.pem" >/dev/null
verify linux "$work/windows-test" 9 "$keys/test.pub.pem"
