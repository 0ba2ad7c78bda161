#!/usr/bin/env bash
# Starts the program under a virtual X server, searches a generated sample tree, marks the
# files with a rule, shows the details pane of a picture and saves a screenshot to
# docs/screenshot.png; then, with two folders
# protected, the right-click menu of a row to docs/protect.png; then the search options dialog to
# docs/options.png; then the report of a trash with its undo button to docs/undo.png; then the
# folder search to docs/folders.png; then the picture search to docs/pictures.png.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" xvfb xdotool imagemagick
bash "$top/scripts/build.sh"

work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
sample="$work/样例"
mkdir -p "$sample/照片" "$sample/备份/照片" "$sample/文档" "$sample/下载"
convert -size 1200x800 plasma:skyblue-seagreen -seed 42 -quality 85 "$sample/照片/海边.jpg"
cp "$sample/照片/海边.jpg" "$sample/备份/照片/海边.jpg"
cp "$sample/照片/海边.jpg" "$sample/下载/IMG_0042.jpg"
head -c 9120 /dev/urandom > "$sample/文档/报告.docx"
cp "$sample/文档/报告.docx" "$sample/备份/报告 (1).docx"
head -c 9120 /dev/urandom > "$sample/文档/计划.docx"
printf 'meeting notes\n' > "$sample/文档/notes.txt"
printf 'meeting notes\n' > "$sample/下载/notes.txt"
touch -d '2020-05-01 09:30' "$sample/照片/海边.jpg" "$sample/文档/报告.docx" "$sample/文档/notes.txt"
cat > "$work/twinsift.cfg" <<CFG
[FindPath]
Count=1
Path0=$sample
[Window]
GroupOrder=0
DetailsShown=true
CFG

# The program in the work folder, and its window once it shows (in win).
start_app() {
    (cd "$work" && exec "$top/build/app/twinsift") >/dev/null 2>&1 &
    app=$!
    for _ in $(seq 50); do win=$(xdotool search --name 'Kelvra' 2>/dev/null | head -n1) && [ -n "$win" ] && break; sleep 0.1; done
    sleep 0.5
}
stop_app() {
    kill $app 2>/dev/null || true
    wait $app 2>/dev/null || true
}

export DISPLAY=:87
Xvfb "$DISPLAY" -screen 0 1100x800x24 >/dev/null 2>&1 & xvfb=$!
sleep 1
start_app
xdotool mousemove --window "$win" 49 283 click 1 # 开始查找
sleep 2
xdotool mousemove --window "$win" 228 283 click 1 # 选择重复文件
sleep 0.5
xdotool key Down Down Down Down Return # 选择最旧修改
sleep 0.5
xdotool mousemove --window "$win" 300 350 click 1 # the picture's first row, into the details pane
sleep 1
mkdir -p "$top/docs"
import -window root -crop 969x700+0+0 "$top/docs/screenshot.png"
echo "Saved $top/docs/screenshot.png"

# The second picture: 文档 protected in the folder list, and the right-click menu of a row.
stop_app
cat > "$work/twinsift.cfg" <<CFG
[FindPath]
Count=3
Path0=$sample/文档
Path1=$sample/照片
Path2=$sample
[ProtectedPath]
Count=2
Path0=$sample/文档
Path1=$sample/照片
CFG
start_app
xdotool mousemove --window "$win" 49 283 click 1 # 开始查找
sleep 2
xdotool mousemove --window "$win" 420 369 click 3 # a file row's menu
sleep 0.5
import -window root -crop 969x700+0+0 "$top/docs/protect.png"
echo "Saved $top/docs/protect.png"

# The third picture: the search options, with the common names filled in.
xdotool key Escape
sleep 0.3
xdotool mousemove --window "$win" 703 107 click 1 # 查找选项
sleep 0.8
dialog=$(xdotool search --name '查找选项' 2>/dev/null | head -n1)
xdotool windowmove "$dialog" 40 40
sleep 0.3
xdotool mousemove --window "$dialog" 508 132 click 1 # 填入常用列表
sleep 0.5
import -window "$dialog" "$top/docs/options.png"
echo "Saved $top/docs/options.png"

# The fourth picture: the report of "移到回收站" (into a trash of the sample's own), with its
# undo button.
stop_app
cat > "$work/twinsift.cfg" <<CFG
[FindPath]
Count=1
Path0=$sample
[Window]
GroupOrder=0
CFG
XDG_DATA_HOME="$work/data" start_app
xdotool mousemove --window "$win" 49 283 click 1 # 开始查找
sleep 2
xdotool mousemove --window "$win" 228 283 click 1 # 选择重复文件
sleep 0.5
xdotool key Down Down Down Down Return # 选择最旧修改
sleep 0.5
xdotool mousemove --window "$win" "${DEL_X:-330}" 283 click 1 # 处理选择文件
sleep 0.5
xdotool key Down Down Down Return # 移到回收站
sleep 0.8
xdotool key Return # 是
sleep 1.5
report=$(xdotool search --name '处理结果' 2>/dev/null | head -n1)
xdotool windowmove "$report" 40 40
sleep 0.3
import -window "$report" "$top/docs/undo.png"
echo "Saved $top/docs/undo.png"

# The fifth picture: the folder search on a small home, copies and the folders that can go as
# wholes, one of them ticked.
stop_app
home="$work/家"
mkdir -p "$home/项目/应用/src" "$home/照片/2024" "$home/下载" "$home/文档"
for name in main.cpp window.cpp window.h; do head -c 6000 /dev/urandom > "$home/项目/应用/src/$name"; done
printf 'app\n' > "$home/项目/应用/README.md"
for i in 1 2 3; do convert -size 640x480 plasma: -seed "$i" -quality 85 "$home/照片/2024/IMG_000$i.jpg"; done
mkdir -p "$home/备份" "$home/手机导入"
cp -a "$home/项目/应用" "$home/备份/应用"
cp -a "$home/照片/2024" "$home/手机导入/2024"
cp "$home/照片/2024/IMG_0001.jpg" "$home/下载/photo (1).jpg"
cp "$home/项目/应用/src/main.cpp" "$home/下载/main.cpp"
head -c 3000 /dev/urandom > "$home/文档/计划.docx"
cat > "$work/twinsift.cfg" <<CFG
[FindPath]
Count=1
Path0=$home
[Folders]
FindCopies=true
AnyLayout=false
FindKeptElsewhere=true
CFG
start_app
xdotool mousemove --window "$win" 49 283 click 1 # 开始查找
sleep 2
xdotool mousemove --window "$win" 60 348 click 1 # the first folder's tick
sleep 0.5
import -window root -crop 969x700+0+0 "$top/docs/folders.png"
echo "Saved $top/docs/folders.png"

# The sixth picture: the picture search, a photo beside its smaller and converted copies.
stop_app
photos="$work/照片库"
mkdir -p "$photos/相机" "$photos/聊天记录" "$photos/导出"
for i in 1 2; do convert -size 1600x1200 plasma: -seed "$((i + 10))" -quality 90 "$photos/相机/DSC_000$i.jpg"; done
convert "$photos/相机/DSC_0001.jpg" -resize 50% -quality 70 "$photos/聊天记录/IMG_20260101.jpg"
convert "$photos/相机/DSC_0001.jpg" "$photos/导出/DSC_0001.png"
convert "$photos/相机/DSC_0002.jpg" -resize 25% "$photos/聊天记录/thumb_0002.webp"
cat > "$work/twinsift.cfg" <<CFG
[FindPath]
Count=1
Path0=$photos
[Pictures]
FindSimilar=true
Level=1
Turns=false
CFG
start_app
xdotool mousemove --window "$win" 49 283 click 1 # 开始查找
sleep 2
import -window root -crop 969x700+0+0 "$top/docs/pictures.png"
echo "Saved $top/docs/pictures.png"
