<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>FrmMultiBuf</name>
    <message>
        <source>QAL4410测试及编程源程序</source>
        <translation>QAL4410 test and programming sample</translation>
    </message>
    <message>
        <source>通道1:</source>
        <translation>Ch 1:</translation>
    </message>
    <message>
        <source>通道2:</source>
        <translation>Ch 2:</translation>
    </message>
    <message>
        <source>通道3:</source>
        <translation>Ch 3:</translation>
    </message>
    <message>
        <source>通道4:</source>
        <translation>Ch 4:</translation>
    </message>
    <message>
        <source>接收数据块数:</source>
        <translation>Blocks in:</translation>
    </message>
    <message>
        <source>缓冲区指针:</source>
        <translation>Ring pos:</translation>
    </message>
    <message>
        <source>开关量输入:</source>
        <translation>Digital in:</translation>
    </message>
    <message>
        <source>开关量输入</source>
        <translation>Digital inputs</translation>
    </message>
    <message>
        <source>位:</source>
        <translation>Bit:</translation>
    </message>
    <message>
        <source>开关量输入0：</source>
        <translation>Input 0:</translation>
    </message>
    <message>
        <source>开关量输入1：</source>
        <translation>Input 1:</translation>
    </message>
    <message>
        <source>开关量输出--按字节输出模式</source>
        <translation>Digital outputs - by byte</translation>
    </message>
    <message>
        <source>通道组（0 或1）：</source>
        <translation>Group (0 or 1):</translation>
    </message>
    <message>
        <source>开关量输出值(hex)：</source>
        <translation>Output byte (hex):</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>开关量输出--按位输出模式</source>
        <translation>Digital outputs - by bit</translation>
    </message>
    <message>
        <source>开关量输出值(0 /1)：</source>
        <translation>Bit value (0 /1):</translation>
    </message>
    <message>
        <source>(双击改变)</source>
        <translation>(dbl-click)</translation>
    </message>
    <message>
        <source>通道组数(1-16)：</source>
        <translation>Bit number (1-16):</translation>
    </message>
    <message>
        <source>信息显示(平均值):</source>
        <translation>Information (averages):</translation>
    </message>
    <message>
        <source>Information显示更新</source>
        <translation>Update information</translation>
    </message>
    <message>
        <source>板卡信息:</source>
        <translation>Card:</translation>
    </message>
    <message>
        <source>开始采集</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止采集</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>通道组（0 或1）</source>
        <translation>Group (0 or 1)</translation>
    </message>
    <message>
        <source>开关量输出值(hex)</source>
        <translation>Output byte (hex)</translation>
    </message>
    <message>
        <source>开关量输出值(0 /1)</source>
        <translation>Bit value (0 /1)</translation>
    </message>
    <message>
        <source>通道组数(1-16)</source>
        <translation>Bit number (1-16)</translation>
    </message>
    <message>
        <source>信息显示(平均值)</source>
        <translation>Information (averages)</translation>
    </message>
    <message>
        <source>双击改变</source>
        <translation>Double-click to change</translation>
    </message>
    <message>
        <source>卡名:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source> 类型:</source>
        <translation> Type:</translation>
    </message>
    <message>
        <source>  速度:</source>
        <translation> Rate:</translation>
    </message>
    <message>
        <source>K  精度:</source>
        <translation>K Res.:</translation>
    </message>
    <message>
        <source>位</source>
        <translation> bit</translation>
    </message>
    <message>
        <source>“%1”中的数值超出范围，未输出。</source>
        <translation>The value in “%1” is out of range; nothing was sent.</translation>
    </message>
</context>
<context>
    <name>ScopeExport</name>
    <message>
        <source>未导出：%1 已存在，保持原样</source>
        <translation>Not exported: %1 exists, and is kept as it was</translation>
    </message>
    <message>
        <source>导出失败：没有程序在读 FIFO %1；先启动读取它的程序，再导出</source>
        <translation>Export failed: no program reads the FIFO %1; start its reader first, then export</translation>
    </message>
</context>
<context>
    <name>ScopeFiles</name>
    <message>
        <source>%1 已存在。要替换它吗？</source>
        <translation>%1 already exists. Do you want to replace it?</translation>
    </message>
</context>
<context>
    <name>ScopeRecorder</name>
    <message>
        <source>未录制：%1 已存在，保持原样</source>
        <translation>Not recorded: %1 exists, and is kept as it was</translation>
    </message>
</context>
<context>
    <name>UpDownControl</name>
    <message>
        <source>增加</source>
        <translation>Increase</translation>
    </message>
    <message>
        <source>减少</source>
        <translation>Decrease</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>无法加载板卡驱动库。</source>
        <translation>The card driver library could not be loaded.</translation>
    </message>
</context>
</TS>
