#!/bin/sh
# Fails, listing each hit, when a form designer's name (TForm1, N1231,
# bsSkinButton14, Label7, ListBox3, Timer1, ...) is found in the program's
# code or its tests. Windows, controls and handlers take names that say what
# they are. Run from anywhere: sh scripts/check-names.sh [SOURCE_DIR]
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

pattern='TForm([0-9_][A-Za-z0-9_]*)?|Tlogo_flash|Form[0-9]+|Form_[A-Za-z]+|N[0-9][0-9]+|bsSkin[A-Za-z]*[0-9]*|YCL[A-Za-z_0-9]*|casdf[0-9]*|Label[0-9]+|[Ee]dit[0-9]+|ListBox[0-9]+|Timer[0-9]+|Image[0-9]+|PopupMenu[0-9]+|[A-Za-z]*Button[0-9]+|CheckBox[0-9]+|ComboBox[0-9]+|Panel[0-9]+|Slider[0-9]+|Tree[0-9]+|Gauge[0-9]+|ProgressBar[0-9]+|[Ff]orm[0-9]+|video_name[0-9]+|Video_size[0-9]+|video_quality[0-9]+|audio_quality[0-9]+'

hits=$(grep -rInowE "$pattern" src uninstall upgrade tools tests bench 2>/dev/null)
if [ -n "$hits" ]; then
    echo "Form designer names found (rename each to what it is):"
    echo "$hits"
    exit 1
fi
echo "No form designer names in src uninstall upgrade tools tests bench."
