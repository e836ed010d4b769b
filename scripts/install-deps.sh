#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, on Debian 12, whatever the build, the monitor and the tests need and is not there yet.
# Runs without a terminal; needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
    # toolchain
    ca-certificates g++ cmake ninja-build git pkg-config
    clang-14 libclang-rt-14-dev libfuzzer-14-dev
    # Qt 6.4
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-serialport-dev qt6-connectivity-dev qt6-svg-dev qtkeychain-qt6-dev
    # translations: lupdate/lrelease and their CMake functions (qt_add_translations)
    qt6-l10n-tools qt6-tools-dev
    libgl-dev libvulkan-dev libxkbcommon-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-shapes
    qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qtqml-models
    qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
    qt6-qpa-plugins
    # fonts: the interface is Chinese
    fonts-noto-cjk fonts-noto-color-emoji
    # test peers and services
    mosquitto mosquitto-clients openssl dbus gnome-keyring libsecret-tools procps
    # the Debian package: cpack's dependency scan (dpkg-shlibdeps, file) and the menu-entry check
    dpkg-dev file desktop-file-utils
    # style checks
    clang-format clang-tidy
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo_cmd=(sudo)
    else
        echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
