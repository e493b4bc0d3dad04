<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>ConnectError</name>
    <message>
        <source>ハンドル名を入れてください。</source>
        <translation>Enter a handle.</translation>
    </message>
    <message>
        <source>ハンドル名に Shift-JIS で表せない文字が入っています。ほかの文字に変えてください。</source>
        <translation>The handle has characters that Shift-JIS cannot hold. Use other characters.</translation>
    </message>
    <message>
        <source>ハンドル名に制御文字や「&gt; 」は使えません。</source>
        <translation>A handle cannot contain control characters or &quot;&gt; &quot;.</translation>
    </message>
    <message>
        <source>ハンドル名が長すぎます。半角 %1 文字（全角 %2 文字）までにしてください。</source>
        <translation>The handle is too long. Use at most %1 half-width (%2 full-width) characters.</translation>
    </message>
    <message>
        <source>サーバーアドレスを入れてください。</source>
        <translation>Enter the server address.</translation>
    </message>
    <message>
        <source>サーバーアドレスに Shift-JIS で表せない文字が入っています。</source>
        <translation>The server address has characters that Shift-JIS cannot hold.</translation>
    </message>
    <message>
        <source>サーバーアドレスが長すぎます。半角 %1 文字までにしてください。</source>
        <translation>The server address is too long. Use at most %1 half-width characters.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; は数値ではありません</source>
        <translation>&apos;%1&apos; is not a number</translation>
    </message>
    <message>
        <source>接続ポートには 1 から 65535 までの数を入れてください。</source>
        <translation>Enter a port number from 1 to 65535.</translation>
    </message>
    <message>
        <source>ネットワークを使う準備ができませんでした。</source>
        <translation>The network could not be set up.</translation>
    </message>
    <message>
        <source>すでに接続しています。切断してから接続してください。</source>
        <translation>Already connected. Disconnect first, then connect again.</translation>
    </message>
    <message>
        <source>ポート %1 でサーバーを起動できませんでした。ほかのプログラムがこのポートを使っていないか確かめてください。</source>
        <translation>Could not start the server on port %1. Check that no other program is using this port.</translation>
    </message>
    <message>
        <source>ポート %1 で起動したサーバーに接続できませんでした。</source>
        <translation>Could not connect to the server started on port %1.</translation>
    </message>
    <message>
        <source>%1 のポート %2 に接続できませんでした。アドレスとポートが正しいか、サーバーが起動しているか確かめてください。</source>
        <translation>Could not connect to port %2 of %1. Check the address and the port, and that the server is running.</translation>
    </message>
    <message>
        <source>ハンドル名「%1」はほかの人が使っています。別のハンドル名で接続してください。</source>
        <translation>The handle &quot;%1&quot; is used by somebody else. Connect with another handle.</translation>
    </message>
    <message>
        <source>%1 というホスト名が見つかりません。アドレスの綴りを確かめてください。</source>
        <translation>No host named %1 was found. Check the spelling of the address.</translation>
    </message>
    <message>
        <source>%1 のポート %2 には接続を受け付けるサーバーがありません。ホストがサーバーを起動しているか、ポート番号が合っているか確かめてください。</source>
        <translation>No server accepts connections on port %2 of %1. Check that the host has started the server and that the port number is right.</translation>
    </message>
    <message>
        <source>%1 のポート %2 から %3 秒のうちに応答がありませんでした。ホストのファイアウォールかルーターがこのポートを通していないかもしれません。ホストにポートの開放を頼んでください。</source>
        <translation>Port %2 of %1 did not answer within %3 seconds. The host&apos;s firewall or router may not let this port through. Ask the host to open the port.</translation>
    </message>
    <message>
        <source>%1 へのネットワークに届きません。このコンピューターがネットワークにつながっているか確かめてください。</source>
        <translation>The network of %1 cannot be reached. Check that this computer is connected to a network.</translation>
    </message>
    <message>
        <source>接続を中止しました。</source>
        <translation>The connection was cancelled.</translation>
    </message>
</context>
<context>
    <name>HandText</name>
    <message>
        <source>クラブ</source>
        <translation>Clubs</translation>
    </message>
    <message>
        <source>ダイヤ</source>
        <translation>Diamonds</translation>
    </message>
    <message>
        <source>ハート</source>
        <translation>Hearts</translation>
    </message>
    <message>
        <source>スペード</source>
        <translation>Spades</translation>
    </message>
    <message>
        <source>A</source>
        <comment>the ace, read aloud</comment>
        <translation>Ace</translation>
    </message>
    <message>
        <source>J</source>
        <comment>the jack, read aloud</comment>
        <translation>Jack</translation>
    </message>
    <message>
        <source>Q</source>
        <comment>the queen, read aloud</comment>
        <translation>Queen</translation>
    </message>
    <message>
        <source>K</source>
        <comment>the king, read aloud</comment>
        <translation>King</translation>
    </message>
    <message>
        <source> と </source>
        <translation> and </translation>
    </message>
    <message>
        <source>ジョーカー</source>
        <translation>Joker</translation>
    </message>
    <message>
        <source>%1の%2</source>
        <extracomment>A card&apos;s name: %1 its suit, %2 its rank (&quot;ハートの7&quot;).</extracomment>
        <translation>%2 of %1</translation>
    </message>
    <message>
        <source>ゲーム中ではありません</source>
        <translation>No game is in progress</translation>
    </message>
    <message>
        <source>あなたの番ではありません</source>
        <translation>It is not your turn</translation>
    </message>
    <message>
        <source>ジョーカーは、一緒に出すカードを選んでから使います</source>
        <translation>To use the joker, first raise the card to play with it</translation>
    </message>
    <message>
        <source>%1 で出せるカードはもうありません</source>
        <translation>No more %1 cards can be played</translation>
    </message>
    <message>
        <source>いま %1 で出せるのは %2 です</source>
        <translation>the %1 cards that can be played now are %2</translation>
    </message>
    <message>
        <source>ジョーカーを持っていません</source>
        <translation>You have no joker</translation>
    </message>
    <message>
        <source>%1 はジョーカーでは出せません: %2 は自分で持っています</source>
        <translation>%1 cannot be played with the joker: you hold %2 yourself</translation>
    </message>
    <message>
        <source>%1 はジョーカーと一緒でも出せません: %2</source>
        <translation>%1 cannot be played even with the joker: %2</translation>
    </message>
    <message>
        <source>%1 は出せません: %2</source>
        <translation>%1 cannot be played: %2</translation>
    </message>
    <message>
        <source>%1（ジョーカーと一緒なら %2 の代わりに出せます: J キー）</source>
        <translation>%1 (with the joker it can stand in for %2: J key)</translation>
    </message>
</context>
<context>
    <name>Rank</name>
    <message>
        <source>優勝</source>
        <translation>Winner</translation>
    </message>
    <message>
        <source>2位</source>
        <translation>2nd</translation>
    </message>
    <message>
        <source>3位</source>
        <translation>3rd</translation>
    </message>
    <message>
        <source>4位</source>
        <translation>4th</translation>
    </message>
    <message>
        <source>5位</source>
        <translation>5th</translation>
    </message>
    <message>
        <source>6位</source>
        <translation>6th</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>ﾌｧｲﾙ %1 を作成できません</source>
        <translation>Cannot create the file %1</translation>
    </message>
</context>
<context>
    <name>karune-bot</name>
    <message>
        <source>引数 &apos;%1&apos; は使えません</source>
        <translation>unknown argument &apos;%1&apos;</translation>
    </message>
    <message>
        <source>%1 には値が要ります</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>%1 が 2 回指定されています</source>
        <translation>%1 given twice</translation>
    </message>
    <message>
        <source>--replay はほかのオプションと一緒には使えません</source>
        <translation>--replay takes no other option</translation>
    </message>
    <message>
        <source>--connect ADDRESS と --serve のどちらか一つを指定してください</source>
        <translation>give exactly one of --connect ADDRESS and --serve</translation>
    </message>
    <message>
        <source>--handle を指定してください</source>
        <translation>--handle is required</translation>
    </message>
    <message>
        <source>--serve には --start A,B,C[,...] が要ります</source>
        <translation>--serve needs --start A,B,C[,...]</translation>
    </message>
    <message>
        <source>--start のハンドル名は 3 から 6 個です（%1 個ではなく）</source>
        <translation>--start needs 3 to 6 handles, not %1</translation>
    </message>
    <message>
        <source>--start に &apos;%1&apos; が 2 回あります</source>
        <translation>--start names &apos;%1&apos; twice</translation>
    </message>
    <message>
        <source>--start は --serve と一緒にだけ使えます</source>
        <translation>--start is for --serve only</translation>
    </message>
    <message>
        <source>--stand-in は --serve と一緒にだけ使えます</source>
        <translation>--stand-in is for --serve only</translation>
    </message>
    <message>
        <source>--stand-in は off か 0 から %1 までの秒数です（&apos;%2&apos; ではなく）</source>
        <translation>--stand-in must be off or a number of seconds from 0 to %1, not &apos;%2&apos;</translation>
    </message>
    <message>
        <source>--games は 1 以上の数です（&apos;%1&apos; ではなく）</source>
        <translation>--games must be a positive number, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--strategy は smart か random です（&apos;%1&apos; ではなく）</source>
        <translation>--strategy must be smart or random, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--seed は 0 から 4294967295 までの数です（&apos;%1&apos; ではなく）</source>
        <translation>--seed must be a number from 0 to 4294967295, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--think は 0 から 100000 までの数です（&apos;%1&apos; ではなく）</source>
        <translation>--think must be a number from 0 to 100000, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--pace は off か real です（&apos;%1&apos; ではなく）</source>
        <translation>--pace must be off or real, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>使い方は &apos;karune-bot --help&apos; で表示されます。</source>
        <translation>Try &apos;karune-bot --help&apos;.</translation>
    </message>
    <message>
        <source>棋譜ではゲームは終わっていますが、再生ではゲームが終わりません</source>
        <translation>the record says the game ended, its replay does not end it</translation>
    </message>
    <message>
        <source>棋譜ではゲームは途中で終わっていますが、再生ではゲームが終わります</source>
        <translation>the record says the game was cut short, its replay ends it</translation>
    </message>
    <message>
        <source>再生のダイジェストは %1 ですが、棋譜では %2 です</source>
        <translation>the replay ends in digest %1, the record names %2</translation>
    </message>
    <message>
        <source>このゲームは途中で終わっています</source>
        <translation>the game was cut short</translation>
    </message>
    <message>
        <source>ポート %1 で待っています</source>
        <translation>listening on port %1</translation>
    </message>
    <message>
        <source>%1 の代わりにコンピューターが打ちます</source>
        <translation>a computer player stands in for %1</translation>
    </message>
    <message>
        <source>%1 の代打ちが抜けました（本人が戻りました）</source>
        <translation>the stand-in for %1 left (the player is back)</translation>
    </message>
    <message>
        <source>%1 の代打ちが抜けました（終わりました）</source>
        <translation>the stand-in for %1 left (done)</translation>
    </message>
    <message>
        <source>%1 ゲームで止めました</source>
        <translation>stopped after %1 games</translation>
    </message>
    <message>
        <source>ホストが抜けました: 第 %1 ゲームの途中で接続が閉じられました</source>
        <translation>host left: it closed the connection during game %1</translation>
    </message>
    <message>
        <source>ホストが終わりました（またはゲームの合間に抜けました）: %1 ゲームの後で接続が閉じられました</source>
        <translation>host finished (or left between games): it closed the connection after %1 games</translation>
    </message>
    <message>
        <source>回線が切れました: %1 ゲームの後、ゲームの途中でホストとの接続が失われました</source>
        <translation>link lost: the connection to the host failed during a game, after %1 games</translation>
    </message>
    <message>
        <source>回線が切れました: %1 ゲームの後でホストとの接続が失われました</source>
        <translation>link lost: the connection to the host failed after %1 games</translation>
    </message>
</context>
<context>
    <name>karune::TForm1</name>
    <message>
        <source>※ 音を鳴らせません: 音声の出力が見つかりません</source>
        <translation>※ Cannot play sounds: no audio output was found</translation>
    </message>
    <message>
        <source>場</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>パスします（手札で P キー）</source>
        <translation>Passes (P key in the hand)</translation>
    </message>
    <message>
        <source>手札をスートの順と数の順で並べ替えます</source>
        <translation>Sorts the hand by suit or by rank</translation>
    </message>
    <message>
        <source>カードの裏の模様を変えます</source>
        <translation>Changes the design on the card backs</translation>
    </message>
    <message>
        <source>チャットの入力</source>
        <translation>Chat input</translation>
    </message>
    <message>
        <source>チャットとゲームの記録</source>
        <translation>Chat and game log</translation>
    </message>
    <message>
        <source>接続しているユーザー</source>
        <translation>Connected users</translation>
    </message>
    <message>
        <source>手札</source>
        <translation>Hand</translation>
    </message>
    <message>
        <source>あなたの番です</source>
        <translation>Your turn</translation>
    </message>
    <message>
        <source>←→ で選び、Enter かスペースで出します。J でジョーカーと一緒に、P でパス</source>
        <translation>Choose with the arrow keys, play with Enter or Space. J plays with the joker, P passes</translation>
    </message>
    <message>
        <source>%1。%2</source>
        <extracomment>The turn, then how the hand is played.</extracomment>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>自分の席</source>
        <translation>Your seat</translation>
    </message>
    <message>
        <source>席 %1</source>
        <translation>Seat %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A seat and the handle of its player.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>優勝</source>
        <translation>Winner</translation>
    </message>
    <message>
        <source>カルネ</source>
        <translation>Karune</translation>
    </message>
    <message>
        <source>※ 棋譜を保存できません（%1）</source>
        <translation>※ Cannot save the game record (%1)</translation>
    </message>
    <message>
        <source>カルネ - 棋譜再生</source>
        <translation>Karune - Game record replay</translation>
    </message>
    <message>
        <source>パス</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>カード整列</source>
        <translation>Sort</translation>
    </message>
    <message>
        <source>カード模様変更</source>
        <translation>Card Backs</translation>
    </message>
    <message>
        <source>&lt;&lt;&lt; カルネ Ver 1.00 &gt;&gt;&gt;</source>
        <translation>&lt;&lt;&lt; Karune Ver 1.00 &gt;&gt;&gt;</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connect…</translation>
    </message>
    <message>
        <source>切断</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>棋譜を開く</source>
        <translation>Open Game Record…</translation>
    </message>
    <message>
        <source>終了</source>
        <comment>quit the program</comment>
        <translation>Exit</translation>
    </message>
    <message>
        <source>ゲーム</source>
        <translation>Game</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>得点</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>終了</source>
        <comment>end the game</comment>
        <translation>End Game</translation>
    </message>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>サウンド</source>
        <translation>Sound…</translation>
    </message>
    <message>
        <source>ヘルプ</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>ルール</source>
        <translation>Rules</translation>
    </message>
    <message>
        <source>ＷＥＢページ</source>
        <translation>Web Page</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>About Karune</translation>
    </message>
    <message>
        <source>棋譜を再生中</source>
        <translation>Replaying a Game Record</translation>
    </message>
    <message>
        <source>再接続</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>おまかせ</source>
        <translation>Autoplay</translation>
    </message>
    <message>
        <source>おまかせ中</source>
        <translation>Autoplay</translation>
    </message>
    <message>
        <source>※ 再接続できませんでした: %1</source>
        <translation>※ Could not reconnect: %1</translation>
    </message>
    <message>
        <source>再接続できませんでした。
%1</source>
        <translation>Could not reconnect.
%1</translation>
    </message>
    <message>
        <source>この対局はここまでです。</source>
        <translation>This game ends here.</translation>
    </message>
    <message>
        <source>※ 切断しました。</source>
        <translation>※ Disconnected.</translation>
    </message>
    <message>
        <source>※ ホストが接続を終えました（ホストが退出したか、対局を終えました）。</source>
        <translation>※ The host closed the connection (the host left, or finished playing).</translation>
    </message>
    <message>
        <source>ホストが接続を終えました。
ホストが退出したか、対局を終えました。</source>
        <translation>The host closed the connection.
The host left, or finished playing.</translation>
    </message>
    <message>
        <source>※ ホストとの通信が途切れました。「再接続」(Ctrl+R) でつなぎ直せます。</source>
        <translation>※ The link to the host was lost. Reconnect (Ctrl+R) connects again.</translation>
    </message>
    <message>
        <source>ホストとの通信が途切れました。
「ファイル」→「再接続」(Ctrl+R) でつなぎ直せます。</source>
        <translation>The link to the host was lost.
File &gt; Reconnect (Ctrl+R) connects again.</translation>
    </message>
    <message>
        <source>※ ハンドル名「%1」は使われているため、接続できませんでした。</source>
        <translation>※ Could not connect: the handle &quot;%1&quot; is in use.</translation>
    </message>
    <message>
        <source>%1%2</source>
        <extracomment>A notice of the end of the connection, then the one of the game.</extracomment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>※ %1 秒操作がなかったので、おまかせにしました。</source>
        <translation>※ Nothing was played for %1 seconds, so Autoplay is on.</translation>
    </message>
    <message>
        <source>※ Shift-JIS にない文字 %1 字を〓にして送りました</source>
        <translation>※ Sent %1 characters that Shift-JIS lacks as 〓</translation>
    </message>
    <message>
        <source>※ 長すぎるため、送れる長さまでで切りました</source>
        <translation>※ Too long: cut to the length that can be sent</translation>
    </message>
    <message>
        <source>ジョーカー</source>
        <translation>Joker</translation>
    </message>
    <message>
        <source>%1%2 %3（計 %4）</source>
        <translation>%1%2 %3 (total %4)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>ゲーム開始&#x3000;席順: %1（最初は %2）</source>
        <translation>Game started. Seats: %1 (%2 plays first)</translation>
    </message>
    <message>
        <source>%1 がパス（残り 0 回、次のパスで失格）</source>
        <translation>%1 passes (0 left, the next pass is out)</translation>
    </message>
    <message>
        <source>%1 がパス（残り %2 回）</source>
        <translation>%1 passes (%2 left)</translation>
    </message>
    <message>
        <source>%1 がジョーカーで %2 を出し、%3 の %4 を出させました</source>
        <translation>%1 plays %2 with the joker and makes %3 play %4</translation>
    </message>
    <message>
        <source>%1 が最後に残り %2（%3 点）</source>
        <translation>%1 is left last: %2 (%3 points)</translation>
    </message>
    <message>
        <source>%1 があがり %2（%3 点）</source>
        <translation>%1 has finished: %2 (%3 points)</translation>
    </message>
    <message>
        <source>%1 は 4 回目のパスで失格 %2（%3 点）</source>
        <translation>%1 is out on a fourth pass: %2 (%3 points)</translation>
    </message>
    <message>
        <source>ゲームは中止されました: %1</source>
        <translation>The game was stopped: %1</translation>
    </message>
    <message>
        <source>ゲーム終了: %1</source>
        <translation>Game over: %1</translation>
    </message>
    <message>
        <source>%1 が %2 の席に代わりに着きました</source>
        <translation>%1 took %2&apos;s seat</translation>
    </message>
    <message>
        <source>%1 の番です</source>
        <translation>%1&apos;s turn</translation>
    </message>
    <message>
        <source>%1 が入室しました</source>
        <translation>%1 came in</translation>
    </message>
    <message>
        <source>入室しました（%1 人: %2）</source>
        <translation>You came in (%1 here: %2)</translation>
    </message>
    <message>
        <source>%1 が退室しました</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>このパスで失格になります。パスしますか？</source>
        <translation>This pass puts you out. Pass anyway?</translation>
    </message>
    <message>
        <source>ゲームの途中です。ウィンドウを閉じると、全員のゲームが終わります。閉じますか？</source>
        <translation>A game is in progress. Closing the window ends the game for everybody. Close?</translation>
    </message>
    <message>
        <source>ゲームの途中です。ウィンドウを閉じると、あなたはゲームから抜けます。閉じますか？</source>
        <translation>A game is in progress. Closing the window takes you out of the game. Close?</translation>
    </message>
    <message>
        <source>ゲームの途中です。切断すると、全員のゲームが終わります。切断しますか？</source>
        <translation>A game is in progress. Disconnecting ends the game for everybody. Disconnect?</translation>
    </message>
    <message>
        <source>ゲームの途中です。切断すると、あなたはゲームから抜けます。切断しますか？</source>
        <translation>A game is in progress. Disconnecting takes you out of the game. Disconnect?</translation>
    </message>
    <message>
        <source>ゲームを終了すると、全員のゲームがここで終わります。終了しますか？</source>
        <translation>Ending the game ends it here for everybody. End it?</translation>
    </message>
    <message>
        <source>次回から確認しない</source>
        <translation>Don&apos;t ask again</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Questions</translation>
    </message>
    <message>
        <source>失格になるパスの前</source>
        <translation>Before a Pass That Puts Me Out</translation>
    </message>
    <message>
        <source>ゲーム中にウィンドウを閉じる前</source>
        <translation>Before Closing the Window in a Game</translation>
    </message>
    <message>
        <source>ゲーム中に切断する前</source>
        <translation>Before Disconnecting in a Game</translation>
    </message>
    <message>
        <source>ゲームを終了する前</source>
        <translation>Before Ending the Game</translation>
    </message>
    <message>
        <source>言語 (Language)</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>%1（代打ち）</source>
        <comment>a computer player holds the seat</comment>
        <translation>%1 (computer)</translation>
    </message>
    <message>
        <source>%1 が席に戻りました（%2の代わりは終わりです）</source>
        <translation>%1 is back in their seat (%2 no longer stands in)</translation>
    </message>
    <message>
        <source>%1 の席の%2が退席しました</source>
        <translation>%2 left the seat of %1</translation>
    </message>
    <message>
        <source>代打ち</source>
        <translation>Stand-in</translation>
    </message>
    <message>
        <source>ゲーム中に対戦者の接続が切れたとき、コンピューターが代わりに打つまでの時間（次にホストを始めたときから）</source>
        <translation>How long a seat waits, when a player&apos;s connection ends during a game, before the computer plays it (from the next time you host)</translation>
    </message>
    <message>
        <source>しない（ゲームは待ちます）</source>
        <translation>Never (the game waits)</translation>
    </message>
    <message>
        <source>すぐに</source>
        <translation>At once</translation>
    </message>
    <message>
        <source>%1 秒後</source>
        <translation>After %1 seconds</translation>
    </message>
    <message>
        <source>接続中… %1</source>
        <translation>Connecting… %1</translation>
    </message>
    <message>
        <source>※ 再接続を中止しました。</source>
        <translation>※ Reconnecting stopped.</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>接続の試みを止めます</source>
        <translation>Stops the attempt to connect</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>カルネ</source>
        <translation>Karune</translation>
    </message>
</context>
</TS>
