#!/usr/bin/env bash
# Installs whichever Debian packages of the given lists are missing:
#   install-packages.sh LIST...     (e.g. scripts/packages-run.txt)
set -euo pipefail

mapfile -t wanted < <(cat "$@" | grep -v -e '^#' -e '^[[:space:]]*$')

installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for package in "${wanted[@]}"; do
    grep -qx "$package install ok installed" <<<"$installed" || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if ((EUID != 0)); then
        # A fresh Debian installed with a root password has no sudo.
        if ! command -v sudo >/dev/null; then
            echo "Installing them needs root: run this once as root, or install sudo and let $(id -un) use it" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    # Waits for another apt run to finish rather than failing at once.
    apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600)
    "${apt[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
