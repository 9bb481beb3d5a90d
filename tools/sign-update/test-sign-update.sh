#!/usr/bin/env bash
# End-to-end check of scripts/sign-update with the built helper:
#   test-sign-update.sh <path of scripts/sign-update> <path of zw-sign-update>
set -uo pipefail

script=$1
export ZW_SIGN_HELPER=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() {   # check "what" command...
  local what=$1; shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
fails() {   # the command must exit non-zero
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "FAIL: $what (succeeded)"; failures=$((failures + 1)); else echo "PASS: $what"; fi
}

cd "$work"
printf 'installer bytes\x00\xff%.0s' {1..2000} > setup.exe

# Key pair: secret key for its owner only, public key printed and in .pub.
pub=$("$script" keygen "$work/pub.key" 2>/dev/null)
check "keygen makes the secret key" test -s "$work/pub.key"
check "secret key readable by its owner only" test "$(stat -c %a "$work/pub.key")" = 600
check "printed public key equals the .pub file" test "$pub" = "$(cat "$work/pub.key.pub")"
check "public key is 32 bytes" test "$(printf %s "$pub" | base64 -d | wc -c)" = 32
check "pubkey prints the same key" test "$("$script" pubkey "$work/pub.key")" = "$pub"
before=$(sha256sum "$work/pub.key")
fails "keygen never overwrites a key" "$script" keygen "$work/pub.key"
check "the existing key is unchanged" test "$before" = "$(sha256sum "$work/pub.key")"

# A key inside a git work tree is refused.
mkdir repo && git -C repo init -q
fails "keygen refuses a path inside a git work tree" "$script" keygen "$work/repo/secret.key"
check "no key file was written into the work tree" test ! -e "$work/repo/secret.key"

# The update information file.
check "sign writes Update.txt" "$script" sign --key "$work/pub.key" --version 0.8.7.5 \
  --url http://updates.example/zawameki/setup.exe --out "$work/Update.txt" setup.exe
md5=$(md5sum setup.exe | cut -d' ' -f1)
check "section and keys with CR LF" grep -q $'^\\[UpDate\\]\r$' Update.txt
check "version" grep -qx $'Ver=0.8.7.5\r' Update.txt
check "address" grep -qx $'Url=http://updates.example/zawameki/setup.exe\r' Update.txt
check "lower-case MD5 of the installer" grep -qx "MD5=$md5"$'\r' Update.txt
sig=$(sed -n 's/^Signature=\(.*\)\r$/\1/p' Update.txt)
check "signature is 64 bytes of base64" test "$(printf %s "$sig" | base64 -d | wc -c)" = 64

check "verify accepts the signed installer" "$script" verify --public-key "$pub" --info Update.txt setup.exe
check "verify reads the key from a .pub file" "$script" verify --public-key "$work/pub.key.pub" --info Update.txt setup.exe
cp setup.exe changed.exe && printf 'x' >> changed.exe
fails "verify rejects a changed installer" "$script" verify --public-key "$pub" --info Update.txt changed.exe
"$script" keygen "$work/other.key" > "$work/other.pub" 2>/dev/null
fails "verify rejects another publisher's key" "$script" verify --public-key "$(cat "$work/other.pub")" --info Update.txt setup.exe
if [[ ${sig:0:1} == A ]]; then bad=B${sig:1}; else bad=A${sig:1}; fi
awk -v bad="$bad" '/^Signature=/ { print "Signature=" bad "\r"; next } { print }' Update.txt > forged.txt
fails "verify rejects a damaged signature" "$script" verify --public-key "$pub" --info forged.txt setup.exe

# Inputs the program could not use are refused.
fails "version with letters" "$script" sign --key "$work/pub.key" --version 0.8.7b --url http://h/s.exe --out bad.txt setup.exe
fails "address that is not http" "$script" sign --key "$work/pub.key" --version 0.8.7.6 --url file:///etc/passwd --out bad.txt setup.exe
fails "public key file given as secret key" "$script" sign --key "$work/pub.key.pub" --version 0.8.7.6 --url http://h/s.exe --out bad.txt setup.exe
check "no file written for refused input" test ! -e bad.txt

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
