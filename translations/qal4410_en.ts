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
    <name>FrmScope</name>
    <message>
        <source>叠加</source>
        <translation>Overlaid</translation>
    </message>
    <message>
        <source>分道</source>
        <translation>Lanes</translation>
    </message>
    <message>
        <source>叠加：所有通道画在一个坐标上；分道：每个通道一条带，各有刻度（M 键）</source>
        <translation>Overlaid: every channel on one graticule; Lanes: each channel in a band of its own, on its own scale (M key)</translation>
    </message>
    <message>
        <source>显示:</source>
        <translation>Display:</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>每个测量自打开统计或重置以来的平均值、标准差、最小值、最大值和帧数</source>
        <translation>Each measurement&apos;s mean, standard deviation, minimum, maximum and frame count since statistics were switched on or reset</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>平均值</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>标准差</source>
        <translation>Std dev</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>计数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>显示全部32个通道（Ctrl+A）</source>
        <translation>Show all 32 channels (Ctrl+A)</translation>
    </message>
    <message>
        <source>光标A</source>
        <translation>Cursor A</translation>
    </message>
    <message>
        <source>光标B</source>
        <translation>Cursor B</translation>
    </message>
    <message>
        <source>测量项</source>
        <translation>Measurements</translation>
    </message>
    <message>
        <source>选择表格显示的测量</source>
        <translation>Choose the measurements the table shows</translation>
    </message>
    <message>
        <source>表格行</source>
        <translation>Table rows</translation>
    </message>
    <message>
        <source>选择哪些显示的通道在表格中有一行</source>
        <translation>Choose which shown channels have a row in the table</translation>
    </message>
    <message>
        <source>各测量自打开或重置以来的平均值、标准差、最小值、最大值和帧数</source>
        <translation>Each measurement&apos;s mean, standard deviation, minimum, maximum and frame count since switched on or reset</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>统计从下一帧重新开始</source>
        <translation>Statistics start again from the next frame</translation>
    </message>
</context>
<context>
    <name>ScopePlot</name>
    <message>
        <source>通道滚动</source>
        <translation>Channel scroll</translation>
    </message>
    <message>
        <source>分道，%1/格，中线 %2</source>
        <translation>Lane, %1/div, middle line %2</translation>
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
