#!/usr/bin/env python3
"""Prints the combo boxes' initialisation data of res/Pages.rc (resource type 240, the classic
layout): per item the control id, the message 0x403, the length as a DWORD and the text in code
page 936 with its NUL, as little-endian WORDs; an odd last byte is written as a one-byte string.
Paste its output over the blocks in res/Pages.rc after changing an item."""

COMBOS = [
    ("IDD_MERGE", "IDC_SORT_MODE", ["不排序", "按字母顺序", "按结尾数字", "按超星顺序"]),
    ("IDD_SPLIT", "IDC_SPLIT_JPEG_MODE", ["合并成单一图像", "存为JPG文件", "保持原样"]),
]


def item(control, text):
    data = text.encode("cp936") + b"\0"
    words = [f"0x{data[i] | data[i + 1] << 8:04x}" for i in range(0, len(data) - 1, 2)]
    if len(data) % 2:
        words.append('"\\000"' if data[-1] == 0 else f'"\\{data[-1]:03o}"')
    return f"    {control}, 0x403, {len(data)}, 0, {', '.join(words)}, // {text}"


for template, control, texts in COMBOS:
    print(f"{template} 240")
    print("BEGIN")
    for text in texts:
        print(item(control, text))
    print("    0")
    print("END")
    print()
