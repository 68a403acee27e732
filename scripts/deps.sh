#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the benchmarks need.
# Safe to run again: it only asks apt for what is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libsqlite3-dev sqlite3
    libpq-dev      # shared books on a PostgreSQL server
    postgresql-15  # the tests' private server (initdb, pg_ctl, postgres) and pg_dump for its backups
    libssl-dev
    libcsv-dev
    libofx-dev  # bank statements in OFX; its DTDs come with libofx7
    nlohmann-json3-dev
    qt6-base-dev  # the desktop program (Widgets) and its screen tests (QtTest)
    fonts-noto-color-emoji  # every symbol of the labels, in colour (🔑, ⚙)
    fonts-droid-fallback    # the full-width signs of later screens' buttons (＋, －)
    python3  # the CSV tests check that what we write reads back in Python's csv module
    libgtest-dev libgmock-dev libbenchmark-dev
    hledger  # an independent ledger program that the tests compare our balances with
    ledger   # the benchmarks time its balance report on the same books
    libhpdf-dev            # the PDF documents
    poppler-utils qpdf     # the PDF tests read the documents back and check their structure
    libcurl4-openssl-dev   # HTTPS for the EFRIS endpoint and the online services
    libsecret-1-dev        # tokens in the desktop's secret service
    libcpp-httplib-dev     # the tests' HTTPS peer on 127.0.0.1
    gnome-keyring dbus-daemon  # a throwaway secret service in a private D-Bus session for the tests
    librsvg2-bin           # the icon's PNG sizes, drawn from its SVG when building
    dpkg-dev file          # the Debian package: its library dependencies, and the packaging tests' checks
    desktop-file-utils appstream  # the validators of the desktop entry and the AppStream metainfo
    ccache                 # rebuilds of unchanged sources come from its cache
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
