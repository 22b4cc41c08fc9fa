#!/usr/bin/env bash
# Registers the front ends in the settings' "Installed" group, which the
# framework checks before it accepts "-app <name>". As root it writes the
# system-scope settings, otherwise the user's; an existing entry is kept.
# Usage: register-installed.sh [application ...]   (default: benchcmd benchview)
set -euo pipefail

apps=("$@")
[[ ${#apps[@]} -gt 0 ]] || apps=(benchcmd benchview)

if [[ $(id -u) -eq 0 ]]; then
  folder="${XDG_CONFIG_DIRS:-/etc/xdg}"
  folder="${folder%%:*}/Norvane"
else
  folder="${XDG_CONFIG_HOME:-$HOME/.config}/Norvane"
fi
mkdir -p "$folder"

for app in "${apps[@]}"; do
  [[ "$app" =~ ^[A-Za-z0-9_.-]+$ ]] || { echo "Not an application name: $app" >&2; exit 2; }
  file="$folder/${app}${MP_EXPLICIT:-}.conf"
  touch "$file"
  if awk -v key="$app" '
      /^\[/ { group = $0 }
      group == "[Installed]" && tolower($0) ~ "^" tolower(key) "=" && $0 !~ /=0$/ { found = 1 }
      END { exit found ? 0 : 1 }' "$file"; then
    continue
  fi
  if grep -qx '\[Installed\]' "$file"; then
    # Through a link (a dotfiles folder), into the file it points to: the link stays.
    sed -i --follow-symlinks "/^\[Installed\]\$/a ${app}=1" "$file"
  else
    printf '\n[Installed]\n%s=1\n' "$app" >> "$file"
  fi
  echo "Registered $app in $file"
done
